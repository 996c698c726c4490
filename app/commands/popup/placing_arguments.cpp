#include "app/commands/popup/placing_arguments.h"

#include <cctype>

#include "base/json/read.h"
#include "base/json/variant.h"
#include "base/expected_macros.h"

namespace qm::app {

namespace {

constexpr std::string_view kParts[] = {"popup", "queue"};
constexpr std::string_view kDirections[] = {"north", "northEast", "east",      "southEast",
                                            "south", "southWest", "west",      "northWest"};

template <typename E>
std::expected<E, json::Error> read_named(const json::Node& node, std::span<const std::string_view> names) {
  QM_ASSIGN_OR_RETURN(auto index, json::read_unit_variant(node, names), std::move);
  return static_cast<E>(index);
}

}  // namespace

std::expected<Placement, json::Error> read_placement(const json::Node& node) {
  return read_named<Placement>(node, value_names<Placement>());
}

std::expected<core::PlacingPart, json::Error> read_placing_part(const json::Node& node) {
  return read_named<core::PlacingPart>(node, kParts);
}

std::expected<std::uint8_t, json::Error> read_resize_direction(const json::Node& node) {
  return read_named<std::uint8_t>(node, kDirections);
}

std::expected<MonitorChoice, json::Error> read_monitor_choice(const json::Node& node) {
  return read_named<MonitorChoice>(node, value_names<MonitorChoice>());
}

std::expected<QueuePlace, json::Error> read_queue_place(const json::Node& node) {
  return read_named<QueuePlace>(node, value_names<QueuePlace>());
}

std::expected<SavedMonitor, json::Error> read_saved_monitor(const json::Node& node) {
  json::RecordReader reader(node, "struct SavedMonitor", {"id", "name", "internal"});
  if (!reader) return std::unexpected(reader.error());
  if (auto missing = reader.require({0, 1, 2})) return std::unexpected(*missing);
  SavedMonitor monitor;
  for (const auto& field : reader.fields()) {
    if (field.index == 0) {
      QM_ASSIGN_OR_RETURN(monitor.id, json::read_string(*field.value));
    } else if (field.index == 1) {
      QM_ASSIGN_OR_RETURN(monitor.name, json::read_string(*field.value));
    } else {
      QM_ASSIGN_OR_RETURN(monitor.internal, json::read_bool(*field.value));
    }
  }
  return monitor;
}

std::string placement_debug_name(Placement place) {
  std::string name(value_name(place));
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

std::string placement_debug_name(std::optional<Placement> place) {
  return place ? "Some(" + placement_debug_name(*place) + ")" : std::string("None");
}

}  // namespace qm::app
