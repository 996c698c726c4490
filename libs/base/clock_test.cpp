#include "base/clock.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Rfc3339, ReadsOffsetsAndCutsTheFraction) {
  struct Case {
    const char* text;
    TimeMs ms;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00.9999Z", 999},
      {"2024-02-29T12:30:15.123456789+02:00", 1709202615123},
      {"2024-02-29t10:30:15.123z", 1709202615123},
      {"2024-02-29 10:30:15.123-00:00", 1709202615123},
      {"1969-12-31T23:59:59.5Z", -500},
      {"0001-01-01T00:00:00Z", -62135596800000},
      {"9999-12-31T23:59:59.999+00:00", 253402300799999},
  };
  for (const auto& c : cases) {
    auto ms = parse_rfc3339(c.text);
    ASSERT_TRUE(ms) << c.text << ": " << ms.error();
    EXPECT_EQ(*ms, c.ms) << c.text;
  }
  EXPECT_EQ(rfc3339_utc(parse_rfc3339("2026-12-15T11:29:35.123Z").value()), "2026-12-15T11:29:35.123Z");
}

TEST(Rfc3339, RefusesWithTheReason) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "premature end of input"},
      {"2024-01-01", "premature end of input"},
      {"2024-01-01T10:00:00", "premature end of input"},
      {"2024-01-01T10:00", "premature end of input"},
      {"2024/01/01T10:00:00Z", "input contains invalid characters"},
      {"2024-01-01T10:00:00.Z", "input contains invalid characters"},
      {"2024-01-01T10:00:00+0200", "input contains invalid characters"},
      {"2024-01-01T10:00:00Zjunk", "trailing input"},
      {"2023-02-29T10:00:00Z", "input is out of range"},
      {"2024-13-01T10:00:00Z", "input is out of range"},
      {"2024-01-01T24:00:00Z", "input is out of range"},
      {"2024-01-01T10:00:00+24:00", "input is out of range"},
  };
  for (const auto& c : cases) {
    auto ms = parse_rfc3339(c.text);
    ASSERT_FALSE(ms) << c.text;
    EXPECT_EQ(ms.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace qm
