#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "base/json/node.h"

namespace qm {

// The local day and minute at which an assignment's reminder was last counted as shown.
struct ReminderMark {
  std::chrono::year_month_day day{};
  std::uint16_t minute = 0;
  bool operator==(const ReminderMark&) const = default;
};

// "YYYY-MM-DD".
std::string iso_date_text(std::chrono::year_month_day day);
// A valid calendar date written as "YYYY-MM-DD", or none.
std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view text);

// A mark or null, from a parsed value.
std::expected<std::optional<ReminderMark>, json::Error> read_reminder_mark(const json::Node& node);

// {"day":"YYYY-MM-DD","minute":n}
json::Json reminder_mark_json(const ReminderMark& mark);

}  // namespace qm
