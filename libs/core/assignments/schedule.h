#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "base/json/node.h"

namespace qm {

// Days of the week by number, Monday 0 to Sunday 6; written "Mon" ... "Sun".
enum class Weekday : std::uint8_t { Mon = 0, Tue, Wed, Thu, Fri, Sat, Sun };

std::string_view weekday_short_name(Weekday day);

// Daily hours in minutes since local midnight: every minute m with from <= m < until.
struct TimeWindow {
  std::uint16_t from = 0;
  std::uint16_t until = 0;
  bool operator==(const TimeWindow&) const = default;
};

// When an assignment applies: on these weekdays (in the order given, repeats allowed), within
// the hours when there are any, with a reminder at their start when asked for.
struct Schedule {
  std::vector<Weekday> days;
  std::optional<TimeWindow> hours;
  bool remind = false;
  bool operator==(const Schedule&) const = default;

  // Whether a local date's weekday and minute of the day lie in the schedule.
  bool applies(Weekday day, std::uint32_t minute_of_day) const;
};

// A schedule or null, from a parsed value. Weekdays are read by their short or long English
// names in any ASCII case.
std::expected<std::optional<Schedule>, json::Error> read_schedule(const json::Node& node);
// The same from JSON text.
std::expected<std::optional<Schedule>, json::Error> parse_schedule(std::string_view text);

// The written form of a schedule, or null: {"days":[...],"hours":null|{"from","until"}} with
// "remind":true only when set.
json::Json assignment_schedule_json(const std::optional<Schedule>& schedule);

}  // namespace qm
