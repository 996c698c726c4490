#pragma once

#include <optional>
#include <string>

#include "core/settings/app_settings.h"

namespace qm {

// Raises a record of layout 1 to 7 step by step to layout 8, turning old keys and old defaults into
// current ones; a later layout comes back unchanged.
AppSettings migrate_settings(AppSettings settings);

// Repairs what the current layout does not allow and keeps related members consistent; a
// normalised record comes through again unchanged.
AppSettings normalize_settings(AppSettings settings);

// The settings part of an import, ready to be saved (not yet normalised): the bundle's record
// migrated, with this device's privacy rules, browser records and sync folders. None when the
// bundle carries no settings or a layout newer than this build's.
std::optional<AppSettings> settings_from_bundle(const std::optional<AppSettings>& bundle, const AppSettings& current);

}  // namespace qm
