#pragma once

#include <expected>
#include <optional>

#include "base/json/error.h"
#include "base/json/node.h"
#include "core/settings/app_settings.h"

namespace qm {

// Strict readers of the placement values; each error is the enclosing value's.
std::expected<Placement, json::Error> placement_from_json(const json::Node& value);
std::expected<PopupAxisHold, json::Error> popup_axis_hold_from_json(const json::Node& value);
std::expected<AxisHold, json::Error> axis_hold_from_json(const json::Node& value);
std::expected<SavedWorkArea, json::Error> saved_work_area_from_json(const json::Node& value);
std::expected<SavedMonitor, json::Error> saved_monitor_from_json(const json::Node& value);
std::expected<QueuePopupSpot, json::Error> queue_popup_spot_from_json(const json::Node& value);
std::expected<QueueSpotHold, json::Error> queue_spot_hold_from_json(const json::Node& value);

// Lenient readers of whole members (json::as_value for members read from text): null gives none
// silently, a value that does not fit logs the general settings warning and gives none.
std::optional<QueuePopupSpot> read_queue_popup_spot(const json::Node& value);
std::optional<QueueSpotHold> read_queue_spot_hold(const json::Node& value);

// The own queue window's position: any placement but cursor and focus; everything else logs
// "queue window position {} is none of its own, using the default" and gives bottomRight.
Placement read_queue_own_placement(const json::Node& value);

}  // namespace qm
