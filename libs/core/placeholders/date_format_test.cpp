#include "core/placeholders/date_format.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

using L = PlaceholderLanguage;

struct DateCase {
  LocalDate date;
  std::uint32_t seconds;
  std::string format;
  L language;
  std::optional<std::string> expected;
};

TEST(FormatPlaceholderDate, FieldsNamesAndRefusals) {
  const std::vector<DateCase> table = {
      // The 12-hour clock and its half-day marker at the edges of noon and midnight.
      {{2024, 2, 5}, 0, "h:mm tt", L::english, "12:00 AM"},
      {{2024, 2, 5}, 43199, "hh:mm:ss tt", L::english, "11:59:59 AM"},
      {{2024, 2, 5}, 43200, "h tt", L::german, "12 PM"},
      {{2024, 2, 5}, 46800, "hh tt", L::english, "01 PM"},
      {{2024, 2, 5}, 3600 + 60 + 1, "H:m:s HH:mm:ss", L::english, "1:1:1 01:01:01"},
      {{2024, 2, 5}, 86399, "HH:mm:ss", L::english, "23:59:59"},
      // Month names, short and long, in both languages.
      {{2024, 3, 9}, 0, "MMM MMMM M MM", L::german, "Mär März 3 03"},
      {{2024, 3, 9}, 0, "MMM MMMM", L::english, "Mar March"},
      {{2024, 10, 1}, 0, "MMM MMMM", L::german, "Okt Oktober"},
      {{2024, 12, 31}, 0, "MMM MMMM", L::german, "Dez Dezember"},
      {{2024, 5, 1}, 0, "MMM MMMM", L::english, "May May"},
      // T and J stand for d and y in both languages.
      {{2024, 2, 5}, 0, "TTTT TTT TT T", L::english, "Monday Mon 05 5"},
      {{2024, 2, 5}, 0, "JJ JJJJ", L::english, "24 2024"},
      // Years: at least four digits, the sign in front of the zeros, two digits never negative.
      {{5, 6, 7}, 0, "yyyy yy", L::english, "0005 05"},
      {{-5, 3, 1}, 0, "yyyy yy", L::english, "-0005 95"},
      {{-2000, 3, 1}, 0, "yyyy yy", L::english, "-2000 00"},
      {{12345, 1, 2}, 0, "yyyy yy", L::english, "12345 45"},
      {{0, 1, 1}, 0, "yyyy", L::english, "0000"},
      // Literals: quotes, doubled quotes, non-letters, letters outside A to Z.
      {{2024, 2, 5}, 0, "yyyy''MM", L::english, "202402"},
      {{2024, 2, 5}, 0, "'d' d", L::english, "d 5"},
      {{2024, 2, 5}, 0, "'''' d", L::english, " 5"},
      {{2024, 2, 5}, 0, ".", L::english, "."},
      {{2024, 2, 5}, 0, "\u00e4", L::english, "\u00e4"},
      {{2024, 2, 5}, 0, "\u00c4 d \u00df", L::english, "\u00c4 5 \u00df"},
      {{2024, 2, 5}, 0, " \t\u00a0dd\u2003\n", L::english, "05"},
      // Refusals.
      {{2024, 2, 5}, 0, "", L::english, std::nullopt},
      {{2024, 2, 5}, 0, " \u3000 ", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "d", L::english, std::nullopt},
      {{2024, 2, 5}, 0, " y ", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "'", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "yyyy 'x", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "y", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "yyy", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "yyyyy", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "ddddd", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "MMMMM", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "HHH", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "ttt", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "d t", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "dd D", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "dd w", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "Y", L::english, std::nullopt},
      {{2024, 2, 5}, 0, "JJJ", L::english, std::nullopt},
      // A moment that is no moment.
      {{2023, 2, 29}, 0, "dd", L::english, std::nullopt},
      {{2024, 13, 1}, 0, "dd", L::english, std::nullopt},
      {{2024, 0, 1}, 0, "dd", L::english, std::nullopt},
      {{2024, 1, 0}, 0, "dd", L::english, std::nullopt},
      {{40000, 1, 1}, 0, "dd", L::english, std::nullopt},
      {{2024, 1, 1}, 86400, "dd", L::english, std::nullopt},
  };
  for (const DateCase& c : table) {
    SCOPED_TRACE(c.format + " on " + std::to_string(c.date.year));
    EXPECT_EQ(format_placeholder_date(c.date, c.seconds, c.format, c.language), c.expected);
  }
}

TEST(FormatPlaceholderDate, WeekdayNamesOfAWholeWeek) {
  const std::vector<std::vector<std::string>> names = {
      {"Montag", "Mo", "Monday", "Mon"},        {"Dienstag", "Di", "Tuesday", "Tue"},
      {"Mittwoch", "Mi", "Wednesday", "Wed"},   {"Donnerstag", "Do", "Thursday", "Thu"},
      {"Freitag", "Fr", "Friday", "Fri"},       {"Samstag", "Sa", "Saturday", "Sat"},
      {"Sonntag", "So", "Sunday", "Sun"},
  };
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    LocalDate date{2024, 2, 5 + i};
    SCOPED_TRACE(names[i][2]);
    EXPECT_EQ(format_placeholder_date(date, 0, "dddd/ddd", L::german),
              names[i][0] + "/" + names[i][1]);
    EXPECT_EQ(format_placeholder_date(date, 0, "dddd/ddd", L::english),
              names[i][2] + "/" + names[i][3]);
  }
}

TEST(FormatPlaceholderDate, MonthNamesOfAWholeYear) {
  const std::vector<std::string> german = {"Januar", "Februar", "März",      "April",
                                           "Mai",    "Juni",    "Juli",      "August",
                                           "September", "Oktober", "November", "Dezember"};
  const std::vector<std::string> english = {"January", "February", "March",     "April",
                                            "May",     "June",     "July",      "August",
                                            "September", "October", "November", "December"};
  for (std::uint32_t m = 1; m <= 12; ++m) {
    EXPECT_EQ(format_placeholder_date({2024, m, 1}, 0, "MMMM", L::german), german[m - 1]);
    EXPECT_EQ(format_placeholder_date({2024, m, 1}, 0, "MMMM", L::english), english[m - 1]);
  }
}

struct WeekCase {
  LocalDate date;
  std::string format;
  std::optional<std::string> expected;
};

TEST(FormatPlaceholderWeek, IsoWeeksAtTheTurnOfTheYear) {
  const std::vector<WeekCase> table = {
      {{2021, 1, 1}, "w yyyy", "53 2020"},     // a Friday: last week of the year before
      {{2024, 12, 31}, "w yyyy", "1 2025"},    // a Tuesday: first week of the next year
      {{2020, 12, 31}, "w JJJJ", "53 2020"},   // 2020 began on a Wednesday and is a leap year
      {{2015, 12, 31}, "ww yy", "53 15"},      // 2015 began on a Thursday
      {{2019, 12, 30}, "ww yyyy", "01 2020"},
      {{2010, 1, 3}, "w yyyy", "53 2009"},
      {{2023, 1, 1}, "w yyyy", "52 2022"},
      {{2024, 1, 1}, "w ww", "1 01"},
      {{2024, 2, 5}, "'KW' ww/yyyy", "KW 06/2024"},
      {{2026, 1, 1}, "w yyyy", "1 2026"},
      {{-1, 1, 1}, "JJJJ JJ w", "-0002 98 53"},  // a Friday, like 1 January 1999
      // The week format knows no one-letter rule but refuses every other letter run.
      {{2024, 2, 5}, "w", "6"},
      {{2024, 2, 5}, "  w  ", "6"},
      {{2024, 2, 5}, "", std::nullopt},
      {{2024, 2, 5}, " ", std::nullopt},
      {{2024, 2, 5}, "www", std::nullopt},
      {{2024, 2, 5}, "ww:x", std::nullopt},
      {{2024, 2, 5}, "W", std::nullopt},
      {{2024, 2, 5}, "y", std::nullopt},
      {{2024, 2, 5}, "yyy", std::nullopt},
      {{2024, 2, 5}, "dd", std::nullopt},
      {{2024, 2, 5}, "'w", std::nullopt},
      {{2024, 2, 30}, "w", std::nullopt},
  };
  for (const WeekCase& c : table) {
    SCOPED_TRACE(c.format + " on " + std::to_string(c.date.year) + "-" +
                 std::to_string(c.date.month) + "-" + std::to_string(c.date.day));
    EXPECT_EQ(format_placeholder_week(c.date, c.format), c.expected);
  }
}

}  // namespace
}  // namespace qm
