#include "core/assignments/reminder_mark.h"

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/expected_macros.h"
#include "base/json/read.h"
#include "core/assignments/assignment_read_helpers.h"

namespace qm {
namespace {

using json::Error;
using json::Node;
using assignment_reading::read_into;
using assignment_reading::require_record_shape;

std::optional<int> digits(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::expected<std::chrono::year_month_day, Error> read_day(const Node& node) {
  if (node.kind != json::Kind::String) return std::unexpected(json::invalid_type(node, "a string"));
  auto day = parse_iso_date(node.text);
  if (!day) return std::unexpected(json::invalid_value(node, "a date written as YYYY-MM-DD"));
  return *day;
}

std::expected<ReminderMark, Error> read_mark_record(const Node& node) {
  if (auto e = require_record_shape(node, "struct ReminderMark with 2 elements")) {
    return std::unexpected(*e);
  }
  json::RecordReader r(node, "struct ReminderMark", {"day", "minute"});
  QM_TRY(r);
  ReminderMark mark;
  for (const auto& f : r.fields()) {
    auto e = f.index == 0 ? read_into(mark.day, *f.value, read_day)
                          : read_into(mark.minute, *f.value, json::read_u16);
    if (e) return std::unexpected(*e);
  }
  if (auto e = r.require({0, 1})) return std::unexpected(*e);
  return mark;
}

}  // namespace

std::string iso_date_text(std::chrono::year_month_day day) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                     static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto year = digits(text.substr(0, 4));
  auto month = digits(text.substr(5, 2));
  auto day = digits(text.substr(8, 2));
  if (!year || !month || !day) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(*year),
                                   std::chrono::month(static_cast<unsigned>(*month)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::expected<std::optional<ReminderMark>, Error> read_reminder_mark(const Node& node) {
  return json::read_optional(node, read_mark_record);
}

nlohmann::ordered_json reminder_mark_json(const ReminderMark& mark) {
  return {{"day", iso_date_text(mark.day)}, {"minute", mark.minute}};
}

}  // namespace qm
