#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "base/json/error.h"
#include "base/json/node.h"
#include "core/settings/app_settings.h"

namespace qm {

// Strict readers of the small records of the settings; each takes an object or an array of the
// members in declared order, skips unknown names, and refuses a repeated name.

// null gives none; missing moments take their defaults.
std::expected<std::optional<ClearMoments>, json::Error> read_clear_moments(const json::Node& value);

// null gives none; monitor, workArea, dipX and dipY are required.
std::expected<std::optional<CustomPopupPosition>, json::Error> read_custom_popup_position(const json::Node& value);

// null gives none.
std::expected<std::optional<SavedMonitor>, json::Error> read_saved_monitor_option(const json::Node& value);

// The record is strict, each transform lenient (read_quick_transform).
std::expected<QuickTransforms, json::Error> read_quick_transforms(const json::Node& value);

// An object of browser records; a repeated browser key keeps its later record.
std::expected<std::map<std::string, BrowserSeen>, json::Error> read_browser_seen(const json::Node& value);

}  // namespace qm
