#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/placeholders/local_moment.h"
#include "core/placeholders/placeholder_kind.h"

namespace qm {

// Formats the moment (date and seconds of the day) with a date format such as
// "dddd, d. MMMM yyyy" or "h:mm tt"; names of months and weekdays come in the given language.
// Nothing when the format is rejected: empty after trimming, one ASCII letter alone, an apostrophe
// without partner, or a letter run that is no field. Nothing as well for an invalid date or a
// second outside the day.
std::optional<std::string> format_placeholder_date(const LocalDate& date,
                                                   std::uint32_t seconds_of_day,
                                                   std::string_view format,
                                                   PlaceholderLanguage language);

// Formats the ISO 8601 week of the date with a week format: "w", "ww", "yy"/"JJ" and
// "yyyy"/"JJJJ" (the week-based year), quoted literals and other characters as in date formats.
// Nothing when the format is empty after trimming or holds another letter run.
std::optional<std::string> format_placeholder_week(const LocalDate& date, std::string_view format);

}  // namespace qm
