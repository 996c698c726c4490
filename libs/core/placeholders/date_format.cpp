#include "core/placeholders/date_format.h"

#include <array>
#include <iterator>

#include <date/date.h>
#include <date/iso_week.h>
#include <fmt/format.h>

#include "base/utf8.h"

namespace qm {

namespace {

using Names = std::array<std::string_view, 12>;
using DayNames = std::array<std::string_view, 7>;

constexpr Names kEnglishMonths{"January", "February", "March",     "April",
                               "May",     "June",     "July",      "August",
                               "September", "October", "November", "December"};
constexpr Names kEnglishShortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr Names kGermanMonths{"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                              "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
constexpr Names kGermanShortMonths{"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                   "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
constexpr DayNames kEnglishDays{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                "Friday", "Saturday", "Sunday"};
constexpr DayNames kEnglishShortDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr DayNames kGermanDays{"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                               "Freitag", "Samstag",  "Sonntag"};
constexpr DayNames kGermanShortDays{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

// The moment every field of one format reads.
struct Moment {
  std::int32_t year;
  std::uint32_t month;    // 1 to 12
  std::uint32_t day;      // 1 to 31
  std::uint32_t weekday;  // 0 Monday to 6 Sunday
  std::uint32_t seconds;  // of the day
  PlaceholderLanguage language;
};

date::sys_days to_days(const LocalDate& date) {
  return date::sys_days{date::year{date.year} / date::month{date.month} / date::day{date.day}};
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void append_padded(std::string& out, std::int64_t value, std::size_t width) {
  if (value < 0) {
    out.push_back('-');  // the sign stands in front of the zeros
    value = -value;
  }
  fmt::format_to(std::back_inserter(out), "{:0{}}", value, width);
}

void append_two_digit_year(std::string& out, std::int32_t year) {
  append_padded(out, ((year % 100) + 100) % 100, 2);
}

// Reads the format left to right: quoted literals and characters other than ASCII letters are
// copied, each run of one letter goes to `field`, which appends its value or refuses the run.
template <class Field>
std::optional<std::string> render(std::string_view format, Field&& field) {
  std::string out;
  out.reserve(format.size() * 2);
  std::size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c == '\'') {
      std::size_t close = format.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      out.append(format.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (!is_ascii_letter(c)) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < format.size() && format[end] == c) ++end;
    if (!field(out, c, end - i)) return std::nullopt;
    i = end;
  }
  return out;
}

bool append_number_field(std::string& out, std::size_t run, std::uint32_t value) {
  if (run > 2) return false;
  append_padded(out, value, run);
  return true;
}

bool append_date_field(std::string& out, char letter, std::size_t run, const Moment& m) {
  bool german = m.language == PlaceholderLanguage::german;
  std::uint32_t hour = m.seconds / 3600;
  switch (letter) {
    case 'H':
      return append_number_field(out, run, hour);
    case 'h':
      return append_number_field(out, run, hour % 12 == 0 ? 12 : hour % 12);
    case 'm':
      return append_number_field(out, run, m.seconds % 3600 / 60);
    case 's':
      return append_number_field(out, run, m.seconds % 60);
    case 't':
      if (run != 2) return false;
      out.append(m.seconds < 43200 ? "AM" : "PM");
      return true;
    case 'd':
    case 'T':
      if (run <= 2) return append_number_field(out, run, m.day);
      if (run == 3) out.append((german ? kGermanShortDays : kEnglishShortDays)[m.weekday]);
      else if (run == 4) out.append((german ? kGermanDays : kEnglishDays)[m.weekday]);
      return run <= 4;
    case 'M':
      if (run <= 2) return append_number_field(out, run, m.month);
      if (run == 3) out.append((german ? kGermanShortMonths : kEnglishShortMonths)[m.month - 1]);
      else if (run == 4) out.append((german ? kGermanMonths : kEnglishMonths)[m.month - 1]);
      return run <= 4;
    case 'y':
    case 'J':
      if (run == 2) append_two_digit_year(out, m.year);
      else if (run == 4) append_padded(out, m.year, 4);
      return run == 2 || run == 4;
    default:
      return false;
  }
}

bool is_one_ascii_letter(std::string_view format) {
  return format.size() == 1 && is_ascii_letter(format[0]);
}

}  // namespace

std::optional<std::string> format_placeholder_date(const LocalDate& date,
                                                   std::uint32_t seconds_of_day,
                                                   std::string_view format,
                                                   PlaceholderLanguage language) {
  if (!is_valid_date(date) || seconds_of_day >= kSecondsPerDay) return std::nullopt;
  format = trim_unicode(format);
  if (format.empty() || is_one_ascii_letter(format)) return std::nullopt;
  Moment m{date.year, date.month, date.day,
           date::weekday{to_days(date)}.iso_encoding() - 1, seconds_of_day, language};
  return render(format, [&](std::string& out, char letter, std::size_t run) {
    return append_date_field(out, letter, run, m);
  });
}

std::optional<std::string> format_placeholder_week(const LocalDate& date, std::string_view format) {
  if (!is_valid_date(date)) return std::nullopt;
  format = trim_unicode(format);
  if (format.empty()) return std::nullopt;
  iso_week::year_weeknum_weekday iso{to_days(date)};
  auto week = static_cast<unsigned>(iso.weeknum());
  auto year = static_cast<int>(iso.year());
  return render(format, [&](std::string& out, char letter, std::size_t run) {
    switch (letter) {
      case 'w':
        return append_number_field(out, run, week);
      case 'y':
      case 'J':
        if (run == 2) append_two_digit_year(out, year);
        else if (run == 4) append_padded(out, year, 4);
        return run == 2 || run == 4;
      default:
        return false;
    }
  });
}

}  // namespace qm
