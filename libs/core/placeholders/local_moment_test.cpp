#include "core/placeholders/local_moment.h"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/placeholders/testing/zone_scope.h"

namespace qm {
namespace {

using testing::ZoneScope;

constexpr TimeMs kHour = 3'600'000;
// 2024-02-05T15:07:09Z and 2024-07-01T00:00:00Z.
constexpr TimeMs kFebruary = 1'707'145'629'000;
constexpr TimeMs kJuly = 1'719'792'000'000;

struct MomentCase {
  const char* zone;
  TimeMs at;
  LocalMoment expected;
};

TEST(LocalMoment, AddsTheZoneOffsetAndCarriesIntoTheNeighbouringDay) {
  const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
  const std::vector<MomentCase> table = {
      {"UTC0", kFebruary + 999, {{2024, 2, 5}, 54429}},
      {berlin, kFebruary, {{2024, 2, 5}, 54429 + 3600}},
      // 23:30 UTC in winter is half past midnight of the next day in Berlin.
      {berlin, kFebruary - 54'429'000 + 23 * kHour + 30 * 60'000, {{2024, 2, 6}, 1800}},
      // In summer the offset is two hours.
      {berlin, kJuly - 2 * kHour + 30 * 60'000, {{2024, 7, 1}, 1800}},
      {berlin, kJuly - 2 * kHour - 1000, {{2024, 6, 30}, 86399}},
      // West of Greenwich the day is carried back.
      {"EST5", kFebruary - 12 * kHour, {{2024, 2, 4}, 22 * 3600 + 7 * 60 + 9}},
      {"EST5", 1'704'078'000'000, {{2023, 12, 31}, 22 * 3600}},  // 2024-01-01T03:00:00Z
      // Instants before 1970 round down to the second that began before them.
      {"UTC0", -1, {{1969, 12, 31}, 86399}},
      {"UTC0", -1000, {{1969, 12, 31}, 86399}},
      {"UTC0", -1001, {{1969, 12, 31}, 86398}},
  };
  for (const MomentCase& c : table) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.at));
    ZoneScope zone(c.zone);
    EXPECT_EQ(local_moment(c.at), c.expected);
  }
}

TEST(LocalMoment, InstantsFarFromTodayGiveAnInvalidDateInsteadOfOverflowing) {
  ZoneScope zone("UTC0");
  for (TimeMs at : {std::numeric_limits<TimeMs>::max(), std::numeric_limits<TimeMs>::min()}) {
    LocalMoment moment = local_moment(at);
    EXPECT_FALSE(is_valid_date(moment.date));
    EXPECT_LT(moment.seconds_of_day, kSecondsPerDay);
  }
}

}  // namespace
}  // namespace qm
