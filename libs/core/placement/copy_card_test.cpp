#include "core/placement/copy_card.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace qm::core {
namespace {

constexpr std::int32_t kCardMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kCardMin = std::numeric_limits<std::int32_t>::min();

TEST(CopyCardTest, TheCardIsCentredOnTheRowTheUserActedOn) {
  const MonitorContext monitor{.focus_rect = std::nullopt, .work_area = {0, 0, 2880, 1680}, .dpi = 144};
  const ScreenRect client{600, 300, 600, 795};
  EXPECT_EQ(anchor_on_screen(client, 144, {10, 40, 100, 20}), (ScreenRect{615, 360, 150, 30}));
  EXPECT_EQ(copy_confirmation_rect(monitor, client, CssRect{10, 40, 100, 20}),
            (ScreenRect{615 + (150 - 252) / 2, 360 + (30 - 120) / 2, 252, 120}));
  // Without an anchor, the whole client area.
  EXPECT_EQ(copy_confirmation_rect(monitor, client, std::nullopt),
            (ScreenRect{600 + (600 - 252) / 2, 300 + (795 - 120) / 2, 252, 120}));
  EXPECT_FALSE(copy_confirmation_rect(monitor, {0, 0, -1, 10}, std::nullopt));
}

struct AnchorRow {
  const char* what;
  CssRect anchor;
  std::uint32_t dpi;
  ScreenRect box;
};

TEST(CopyCardTest, AnchorsThatAreNoNumberOrHugeStayWithinThirtyTwoBits) {
  const double nan = std::nan("");
  const double huge = 1e300;
  const AnchorRow rows[] = {
      {"DPI 0 counts as 96", {1.4, 2.6, 3.5, 4}, 0, {101, 203, 4, 4}},
      {"no number gives 0", {nan, nan, nan, nan}, 96, {100, 200, 0, 0}},
      {"huge values clamp and the sums saturate", {huge, -huge, huge, -huge}, 96, {kCardMax, 200 + kCardMin, kCardMax, kCardMin}},
      {"infinity too", {std::numeric_limits<double>::infinity(), 0, 0, 0}, 192, {kCardMax, 200, 0, 0}},
  };
  for (const auto& row : rows) EXPECT_EQ(anchor_on_screen({100, 200, 50, 50}, row.dpi, row.anchor), row.box) << row.what;
  // A card on a box that ran off the screen is still kept inside the work area.
  const MonitorContext monitor{.focus_rect = std::nullopt, .work_area = {0, 0, 1920, 1040}, .dpi = 96};
  const auto card = copy_confirmation_rect(monitor, {100, 200, 50, 50}, CssRect{huge, huge, huge, huge});
  ASSERT_TRUE(card);
  EXPECT_EQ(*card, (ScreenRect{1920 - 168, 1040 - 80, 168, 80}));
}

}  // namespace
}  // namespace qm::core
