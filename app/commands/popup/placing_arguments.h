#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/json/error.h"
#include "base/json/node.h"
#include "core/placement/placing_session.h"
#include "core/settings/app_settings.h"

namespace qm::app {

// The positioning commands' arguments as the pages send them: value names (or one-key objects
// with a null value), a saved monitor as {id, name, internal} or the three in that order.
std::expected<Placement, json::Error> read_placement(const json::Node& node);
std::expected<core::PlacingPart, json::Error> read_placing_part(const json::Node& node);
std::expected<std::uint8_t, json::Error> read_resize_direction(const json::Node& node);
std::expected<MonitorChoice, json::Error> read_monitor_choice(const json::Node& node);
std::expected<QueuePlace, json::Error> read_queue_place(const json::Node& node);
// Every key once: a missing or repeated one is refused; others are ignored.
std::expected<SavedMonitor, json::Error> read_saved_monitor(const json::Node& node);

// A placement in the commands' messages: "TopLeft"; an optional one "None" or "Some(TopLeft)".
std::string placement_debug_name(Placement place);
std::string placement_debug_name(std::optional<Placement> place);

}  // namespace qm::app
