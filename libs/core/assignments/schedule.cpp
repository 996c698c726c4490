#include "core/assignments/schedule.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "core/assignments/assignment_read_helpers.h"

namespace qm {
namespace {

using json::Error;
using json::Kind;
using json::Node;
using assignment_reading::read_into;
using assignment_reading::require_record_shape;

struct DayName {
  std::string_view short_name;
  std::string_view rest;  // what the long name adds to the short one
};

constexpr std::array<DayName, 7> kDays{{{"Mon", "day"},
                                        {"Tue", "sday"},
                                        {"Wed", "nesday"},
                                        {"Thu", "rsday"},
                                        {"Fri", "day"},
                                        {"Sat", "urday"},
                                        {"Sun", "day"}}};

std::expected<Weekday, Error> read_weekday(const Node& node) {
  if (node.kind != Kind::String) return std::unexpected(json::invalid_type(node, "a string"));
  std::string_view text = node.text;
  for (std::size_t i = 0; i < kDays.size() && text.size() >= 3; ++i) {
    if (!equals_ascii_ci(text.substr(0, 3), kDays[i].short_name)) continue;
    std::string_view rest = text.substr(3);
    if (rest.empty() || equals_ascii_ci(rest, kDays[i].rest)) return static_cast<Weekday>(i);
    break;
  }
  return std::unexpected(json::custom("short or long weekday names expected", node));
}

std::expected<std::vector<Weekday>, Error> read_days(const Node& node) {
  if (node.kind != Kind::Array) return std::unexpected(json::invalid_type(node, "a sequence"));
  std::vector<Weekday> days;
  days.reserve(node.items.size());
  for (const Node& item : node.items) {
    QM_ASSIGN_OR_RETURN(auto day, read_weekday(item));
    days.push_back(day);
  }
  return days;
}

std::expected<TimeWindow, Error> read_time_window(const Node& node) {
  if (auto e = require_record_shape(node, "struct TimeWindow with 2 elements")) {
    return std::unexpected(*e);
  }
  QM_ASSIGN_OR_RETURN(auto pair, assignment_reading::read_u16_pair(node, "struct TimeWindow", "from", "until"));
  return TimeWindow{pair.first, pair.second};
}

std::expected<std::optional<TimeWindow>, Error> read_hours(const Node& node) {
  return json::read_optional(node, read_time_window);
}

std::expected<Schedule, Error> read_schedule_record(const Node& node) {
  if (auto e = require_record_shape(node, "struct Schedule with 3 elements")) {
    return std::unexpected(*e);
  }
  json::RecordReader r(node, "struct Schedule", {"days", "hours", "remind"});
  QM_TRY(r);
  Schedule schedule;
  for (const auto& f : r.fields()) {
    std::optional<Error> e;
    if (f.index == 0) e = read_into(schedule.days, *f.value, read_days);
    if (f.index == 1) e = read_into(schedule.hours, *f.value, read_hours);
    if (f.index == 2) e = read_into(schedule.remind, *f.value, json::read_bool);
    if (e) return std::unexpected(*e);
  }
  if (auto e = r.require({0})) return std::unexpected(*e);
  return schedule;
}

}  // namespace

std::string_view weekday_short_name(Weekday day) {
  return kDays[static_cast<std::size_t>(day) % kDays.size()].short_name;
}

bool Schedule::applies(Weekday day, std::uint32_t minute_of_day) const {
  bool on_day = false;
  for (Weekday d : days) on_day = on_day || d == day;
  if (!on_day) return false;
  return !hours || (hours->from <= minute_of_day && minute_of_day < hours->until);
}

std::expected<std::optional<Schedule>, Error> read_schedule(const Node& node) {
  return json::read_optional(node, read_schedule_record);
}

std::expected<std::optional<Schedule>, Error> parse_schedule(std::string_view text) {
  QM_ASSIGN_OR_RETURN(auto node, json::parse(text));
  return read_schedule(node);
}

nlohmann::ordered_json assignment_schedule_json(const std::optional<Schedule>& schedule) {
  if (!schedule) return nullptr;
  auto days = nlohmann::ordered_json::array();
  for (Weekday day : schedule->days) days.push_back(std::string(weekday_short_name(day)));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["days"] = std::move(days);
  if (schedule->hours) {
    out["hours"] = {{"from", schedule->hours->from}, {"until", schedule->hours->until}};
  } else {
    out["hours"] = nullptr;
  }
  if (schedule->remind) out["remind"] = true;
  return out;
}

}  // namespace qm
