#include "core/settings/placement_readers.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/json/read.h"
#include "base/json/variant.h"
#include "base/json/write.h"
#include "base/log.h"
#include "core/settings/lenient_choice.h"
#include "core/settings/settings_read_helpers.h"

namespace qm {

using namespace settings_read;

namespace {

constexpr std::string_view kSpotEnum = "internally tagged enum QueuePopupSpot";
constexpr std::string_view kAxisEnum = "internally tagged enum PopupAxisHold";
constexpr std::array<std::string_view, 2> kSpotKinds = {"place", "dragged"};

template <typename E>
std::expected<E, json::Error> name_from_json(const json::Node& value, bool empty_object_is_unit = false) {
  QM_ASSIGN_OR_RETURN(auto index, json::read_unit_variant(value, value_names<E>(), empty_object_is_unit));
  return static_cast<E>(index);
}

// A variant tag: one of the names, or (where allowed) the variant's number.
std::expected<std::size_t, json::Error> tag_from_json(const json::Node& tag, std::span<const std::string_view> names,
                                                      bool number_allowed) {
  if (tag.kind == json::Kind::String) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == tag.text) return i;
    return std::unexpected(json::unknown_variant(tag, std::vector<std::string_view>(names.begin(), names.end())));
  }
  if (number_allowed && tag.kind == json::Kind::Number) {
    auto number = json::read_u64(tag);
    if (number && *number < names.size()) return static_cast<std::size_t>(*number);
    if (number || tag.text.find_first_of(".eE") == std::string::npos)
      return std::unexpected(json::invalid_value(tag, fmt::format("variant index 0 <= i < {}", names.size())));
  }
  return std::unexpected(json::invalid_type(tag, "variant identifier"));
}

std::string variant_what(std::string_view enum_name, std::string_view variant) {
  std::string name(variant);
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return fmt::format("struct variant {}::{}", enum_name, name);
}

std::string length_what(const std::string& what, std::size_t count) {
  return fmt::format("{} with {} element{}", what, count, count == 1 ? "" : "s");
}

// The rule's own member of a PopupAxisHold: share for before and after, dip for start and end.
Failure read_axis_amount(PopupAxisHold& hold, const json::Node& amount) {
  if (hold.rule == PopupAxisRule::Before || hold.rule == PopupAxisRule::After)
    return assign(hold.share, json::read_u32(amount));
  return assign(hold.dip, json::read_i32(amount));
}

std::expected<QueuePopupSpot, json::Error> spot_members(std::size_t kind, const json::Node& value) {
  std::string what = variant_what("QueuePopupSpot", kSpotKinds[kind]);
  if (kind == 0) {
    auto r = record(value, what, {"place"});
    QM_TRY(r);
    if (auto e = r.require({0})) return std::unexpected(*e);
    QM_ASSIGN_OR_RETURN(auto place, name_from_json<QueuePlace>(*r.get(0), true));
    return QueueSpotPlace{place};
  }
  auto r = record(value, what, {"x", "y"});
  QM_TRY(r);
  QueueSpotDragged dragged;
  auto failure = read_fields(r, [&](std::size_t index, const json::Node& node) {
    return assign(index == 0 ? dragged.x : dragged.y, popup_axis_hold_from_json(node));
  });
  if (failure) return std::unexpected(*failure);
  if (auto e = r.require({0, 1})) return std::unexpected(*e);
  return dragged;
}

// The array form of an internally tagged value: the tag, then exactly `count` member values.
Failure check_tagged_array(const json::Node& value, const std::string& what, std::size_t count) {
  std::size_t rest = value.items.size() - 1;
  if (rest == count) return std::nullopt;
  return json::invalid_length(rest, length_what(what, count), value.end);
}

}  // namespace

std::expected<Placement, json::Error> placement_from_json(const json::Node& value) {
  return name_from_json<Placement>(value);
}

std::expected<PopupAxisHold, json::Error> popup_axis_hold_from_json(const json::Node& value) {
  PopupAxisHold hold;
  auto names = value_names<PopupAxisRule>();
  if (value.kind == json::Kind::Object) {
    const json::Node* rule = value.find("rule");
    if (!rule) return std::unexpected(json::missing_field("rule", value.end));
    QM_ASSIGN_OR_RETURN(auto index, tag_from_json(*rule, names, true));
    hold.rule = static_cast<PopupAxisRule>(index);
    std::string_view member = index < 2 ? "share" : "dip";
    const json::Node* amount = value.find(member);
    if (!amount) return std::unexpected(json::missing_field(member, value.end));
    if (auto e = read_axis_amount(hold, *amount)) return std::unexpected(*e);
    return hold;
  }
  if (value.kind == json::Kind::Array) {
    if (value.items.empty()) return std::unexpected(json::missing_field("rule", value.end));
    QM_ASSIGN_OR_RETURN(auto index, tag_from_json(value.items[0], names, true));
    hold.rule = static_cast<PopupAxisRule>(index);
    if (auto e = check_tagged_array(value, variant_what("PopupAxisHold", names[index]), 1)) return std::unexpected(*e);
    if (auto e = read_axis_amount(hold, value.items[1])) return std::unexpected(*e);
    return hold;
  }
  return std::unexpected(json::invalid_type(value, kAxisEnum));
}

std::expected<QueuePopupSpot, json::Error> queue_popup_spot_from_json(const json::Node& value) {
  if (value.kind == json::Kind::Object) {
    const json::Node* kind = value.find("kind");
    if (!kind) return std::unexpected(json::missing_field("kind", value.end));
    QM_ASSIGN_OR_RETURN(auto index, tag_from_json(*kind, kSpotKinds, false));
    return spot_members(index, value);
  }
  if (value.kind == json::Kind::Array) {
    if (value.items.empty()) return std::unexpected(json::missing_field("kind", value.end));
    QM_ASSIGN_OR_RETURN(auto index, tag_from_json(value.items[0], kSpotKinds, false));
    std::size_t count = index == 0 ? 1 : 2;
    if (auto e = check_tagged_array(value, variant_what("QueuePopupSpot", kSpotKinds[index]), count))
      return std::unexpected(*e);
    json::Node members;
    members.kind = json::Kind::Array;
    members.items.assign(value.items.begin() + 1, value.items.end());
    return spot_members(index, members);
  }
  return std::unexpected(json::invalid_type(value, kSpotEnum));
}

std::expected<AxisHold, json::Error> axis_hold_from_json(const json::Node& value) {
  auto r = record(value, "struct AxisHold", {"from", "dip", "pastMargin"});
  QM_TRY(r);
  AxisHold hold;
  auto failure = read_fields(r, [&](std::size_t index, const json::Node& node) -> Failure {
    if (index == 0) return assign(hold.from, name_from_json<AxisOrigin>(node));
    if (index == 1) return assign(hold.dip, json::read_i32(node));
    return assign(hold.past_margin, json::read_bool(node));
  });
  if (failure) return std::unexpected(*failure);
  if (auto e = r.require({0, 1, 2})) return std::unexpected(*e);
  return hold;
}

std::expected<QueueSpotHold, json::Error> queue_spot_hold_from_json(const json::Node& value) {
  auto r = record(value, "struct QueueSpotHold", {"x", "y", "bottomEdge"});
  QM_TRY(r);
  QueueSpotHold hold;
  auto failure = read_fields(r, [&](std::size_t index, const json::Node& node) -> Failure {
    if (index == 2) return assign(hold.bottom_edge, json::read_bool(node));
    return assign(index == 0 ? hold.x : hold.y, axis_hold_from_json(node));
  });
  if (failure) return std::unexpected(*failure);
  if (auto e = r.require({0, 1, 2})) return std::unexpected(*e);
  return hold;
}

std::expected<SavedWorkArea, json::Error> saved_work_area_from_json(const json::Node& value) {
  auto r = record(value, "struct SavedWorkArea", {"x", "y", "width", "height"});
  QM_TRY(r);
  SavedWorkArea area;
  std::int32_t* members[] = {&area.x, &area.y, &area.width, &area.height};
  auto failure = read_fields(r, [&](std::size_t index, const json::Node& node) {
    return assign(*members[index], json::read_i32(node));
  });
  if (failure) return std::unexpected(*failure);
  if (auto e = r.require({0, 1, 2, 3})) return std::unexpected(*e);
  return area;
}

std::expected<SavedMonitor, json::Error> saved_monitor_from_json(const json::Node& value) {
  auto r = record(value, "struct SavedMonitor", {"id", "name", "internal"});
  QM_TRY(r);
  SavedMonitor monitor;
  auto failure = read_fields(r, [&](std::size_t index, const json::Node& node) -> Failure {
    if (index == 0) return assign(monitor.id, json::read_string(node));
    if (index == 1) return assign(monitor.name, json::read_string(node));
    return assign(monitor.internal, json::read_bool(node));
  });
  if (failure) return std::unexpected(*failure);
  if (auto e = r.require({0})) return std::unexpected(*e);
  return monitor;
}

std::optional<QueuePopupSpot> read_queue_popup_spot(const json::Node& value) {
  if (value.is_null()) return std::nullopt;
  auto spot = queue_popup_spot_from_json(value);
  if (spot) return *spot;
  log_unknown_setting(value, spot.error().message);
  return std::nullopt;
}

std::optional<QueueSpotHold> read_queue_spot_hold(const json::Node& value) {
  if (value.is_null()) return std::nullopt;
  auto hold = queue_spot_hold_from_json(value);
  if (hold) return *hold;
  log_unknown_setting(value, hold.error().message);
  return std::nullopt;
}

Placement read_queue_own_placement(const json::Node& value) {
  auto placement = placement_from_json(value);
  if (placement && *placement != Placement::Cursor && *placement != Placement::Focus) return *placement;
  log::get("quillmere_core::settings")
      .warn("queue window position {} is none of its own, using the default", json::write_compact(value));
  return Placement::BottomRight;
}

}  // namespace qm
