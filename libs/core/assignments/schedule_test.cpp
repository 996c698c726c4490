#include "core/assignments/schedule.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/write.h"

namespace qm {
namespace {

std::string schedule_round_trip(std::string_view text) {
  auto schedule = parse_schedule(text);
  if (!schedule) return "error: " + schedule.error().text();
  return json::write_compact(assignment_schedule_json(*schedule));
}

TEST(Schedule, ReadsAndWritesBack) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"null", "null"},
      {R"({"days":["monday","TUE","sun"]})", R"({"days":["Mon","Tue","Sun"],"hours":null})"},
      {R"({"days":["Wednesday","THURSDAY","fRiDaY","Saturday","Sunday"]})",
       R"({"days":["Wed","Thu","Fri","Sat","Sun"],"hours":null})"},
      {R"({"remind":true,"hours":{"until":1020,"from":540},"days":["Mon","Mon"],"x":1})",
       R"({"days":["Mon","Mon"],"hours":{"from":540,"until":1020},"remind":true})"},
      {R"({"days":[],"hours":null,"remind":false})", R"({"days":[],"hours":null})"},
      {R"({"days":["Fri"],"hours":{"from":900,"until":120}})",
       R"({"days":["Fri"],"hours":{"from":900,"until":120}})"},
      {R"({"days":["Fri"],"hours":{"from":0,"until":65535}})",
       R"({"days":["Fri"],"hours":{"from":0,"until":65535}})"},
      {R"([["Tue"],[60,120],true])", R"({"days":["Tue"],"hours":{"from":60,"until":120},"remind":true})"},
  };
  for (const Case& c : cases) EXPECT_EQ(schedule_round_trip(c.input), c.output) << c.input;
}

TEST(Schedule, RefusesWhatDoesNotFit) {
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {R"({})", "missing field `days` at line 1 column 2"},
      {R"("Mon")", "invalid type: string \"Mon\", expected struct Schedule with 3 elements at line 1 column 5"},
      {R"({"days":["Mo"]})", "short or long weekday names expected at line 1 column 13"},
      {R"({"days":["Mond"]})", "short or long weekday names expected at line 1 column 15"},
      {R"({"days":["Mondays"]})", "short or long weekday names expected at line 1 column 18"},
      {R"({"days":["Montag"]})", "short or long weekday names expected at line 1 column 17"},
      {R"({"days":["Tueday"]})", "short or long weekday names expected at line 1 column 17"},
      {R"({"days":[1]})", "invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"({"days":["Mon"],"days":["Tue"]})", "duplicate field `days` at line 1 column 22"},
      {R"({"days":[],"hours":{"from":65536,"until":0}})",
       "invalid value: integer `65536`, expected u16 at line 1 column 32"},
      {R"({"days":[],"hours":{"until":5}})", "missing field `from` at line 1 column 30"},
      {R"({"days":[],"hours":{"from":5}})", "missing field `until` at line 1 column 29"},
      {R"({"days":[],"hours":"9-17"})",
       "invalid type: string \"9-17\", expected struct TimeWindow with 2 elements at line 1 column 25"},
      {R"({"days":[],"remind":null})", "invalid type: null, expected a boolean at line 1 column 24"},
  };
  for (const Case& c : cases) EXPECT_EQ(schedule_round_trip(c.input), "error: " + c.error) << c.input;
}

TEST(Schedule, AppliesOnItsDaysWithinItsHours) {
  Schedule weekdays{{Weekday::Mon, Weekday::Fri}, TimeWindow{540, 1020}, false};
  Schedule empty_window{{Weekday::Mon}, TimeWindow{600, 600}, false};
  Schedule reversed{{Weekday::Mon}, TimeWindow{900, 120}, false};
  Schedule all_day{{Weekday::Sun}, std::nullopt, false};
  Schedule no_days{{}, std::nullopt, false};
  struct Case {
    const Schedule* schedule;
    Weekday day;
    std::uint32_t minute;
    bool applies;
  };
  const Case cases[] = {
      {&weekdays, Weekday::Mon, 540, true},   {&weekdays, Weekday::Fri, 1019, true},
      {&weekdays, Weekday::Fri, 1020, false}, {&weekdays, Weekday::Mon, 539, false},
      {&weekdays, Weekday::Tue, 600, false},  {&empty_window, Weekday::Mon, 600, false},
      {&reversed, Weekday::Mon, 1000, false}, {&reversed, Weekday::Mon, 60, false},
      {&all_day, Weekday::Sun, 0, true},      {&all_day, Weekday::Sun, 1439, true},
      {&no_days, Weekday::Mon, 600, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.schedule->applies(c.day, c.minute), c.applies)
        << static_cast<int>(c.day) << " " << c.minute;
  }
}

}  // namespace
}  // namespace qm
