#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/settings/app_settings.h"

namespace qm {

// The settings a page sends to be saved, reconciled with the record in force (`in_force`):
// numbers clamped, a popup hotkey that does not parse replaced by the one in force, field keys
// kept valid (the earlier keys, then a free spare), a newly enabled field-search hotkey given
// its default, and the fields the settings page does not own kept from the record in force.
AppSettings normalize_saved_settings(AppSettings saved, const AppSettings& in_force);

// The field-search hotkey a newly enabled hotkey mode gets when none parses.
inline constexpr std::string_view kDefaultFieldSearchHotkey = "Ctrl+Shift+Space";

// Whether `key` names a written settings key ("theme", "quickTransforms", ...).
bool is_settings_key(std::string_view key);

// The record in force with the members named by `keys` taken from `page`: what a page save that
// names the keys it changed stores, so that what others wrote meanwhile stays. The error names
// the first key that is no settings key: "unknown settings key `{}`".
std::expected<AppSettings, std::string> take_changed_settings(const AppSettings& page, const AppSettings& in_force,
                                                              std::span<const std::string> keys);

}  // namespace qm
