#pragma once

#include <cstdint>

#include "base/clock.h"

namespace qm {

inline constexpr std::uint32_t kSecondsPerDay = 86400;

// A day of the proleptic Gregorian calendar, as the local clock shows it.
struct LocalDate {
  std::int32_t year = 1970;
  std::uint32_t month = 1;  // 1 to 12
  std::uint32_t day = 1;    // 1 to the month's length
  bool operator==(const LocalDate&) const = default;
};

// True for a real calendar day whose year the calendar arithmetic covers (-32766 to 32766).
// Placeholders that need the date stay unfilled for any other value.
bool is_valid_date(const LocalDate& date);

// The moment of use in local time: the date and the whole seconds since local midnight.
struct LocalMoment {
  LocalDate date;
  std::uint32_t seconds_of_day = 0;  // 0 to 86399
  bool operator==(const LocalMoment&) const = default;
};

// The UTC instant plus the local time zone's offset at that instant (the TZ variable, else the
// system's zone), carried into the previous or next day where the offset crosses midnight.
LocalMoment local_moment(TimeMs at);

}  // namespace qm
