#include "core/placement/popup_size.h"

#include <gtest/gtest.h>

namespace qm::core {
namespace {

TEST(PopupSizeOnMonitor, TheSettingsSizesWithinTheWorkArea) {
  struct Row {
    const char* what;
    std::optional<std::uint32_t> width, height;
    ScreenRect work;
    std::uint32_t dpi;
    DipSize want;
  };
  const Row rows[] = {
      {"1280 x 600 DIP, no size set", {}, {}, {0, 0, 1280, 600}, 96, {400, 500}},
      {"1920 x 1040 DIP, no size set", {}, {}, {0, 0, 1920, 1040}, 96, {400, 530}},
      {"a low work area keeps 220", {}, {}, {0, 0, 1280, 250}, 96, {400, 220}},
      {"width 300 is raised to 400", 300, {}, {0, 0, 1920, 1040}, 96, {400, 530}},
      {"width 2000 is cut to half of 1920", 2000, {}, {0, 0, 1920, 1040}, 96, {960, 530}},
      {"height 1000 on 700 DIP is cut to 684", {}, 1000, {0, 0, 1280, 700}, 96, {400, 684}},
      {"height 100 is raised to 220", {}, 100, {0, 0, 1280, 700}, 96, {400, 220}},
      {"pixels at 144 DPI count as DIP", 2000, {}, {0, 0, 2880, 1560}, 144, {960, 530}},
      {"a DPI of 0 counts as 96", {}, {}, {0, 0, 1280, 600}, 0, {400, 500}},
  };
  for (const Row& r : rows) {
    const DipSize got = popup_size_on_monitor(r.width, r.height, r.work, r.dpi);
    EXPECT_DOUBLE_EQ(got.width, r.want.width) << r.what;
    EXPECT_DOUBLE_EQ(got.height, r.want.height) << r.what;
  }
}

TEST(PopupSizeLimits, HalfTheWidthAndSixteenLessThanTheHeightNeverBelowTheMinimum) {
  const DipSize limits = popup_size_limits({0, 0, 1280, 600}, 96);
  EXPECT_DOUBLE_EQ(limits.width, 640);
  EXPECT_DOUBLE_EQ(limits.height, 584);
  const DipSize small = popup_size_limits({0, 0, 600, 200}, 96);
  EXPECT_DOUBLE_EQ(small.width, 400);
  EXPECT_DOUBLE_EQ(small.height, 220);
  // Positioning mode's resizes stop at the same limits: monitors of 1920 x 1080 and 700 x 400 DIP.
  struct Row {
    ScreenRect work;
    std::uint32_t dpi;
    double width, height;
  };
  const Row rows[] = {{{0, 0, 1920, 1080}, 96, 960, 1064},
                      {{0, 0, 2880, 1620}, 144, 960, 1064},
                      {{0, 0, 700, 400}, 96, 400, 384}};
  for (const Row& row : rows) {
    const DipSize got = popup_size_limits(row.work, row.dpi);
    EXPECT_DOUBLE_EQ(got.width, row.width) << row.dpi;
    EXPECT_DOUBLE_EQ(got.height, row.height) << row.dpi;
  }
}

TEST(PlaceAtCustomPosition, FarOutsideIsKeptInsideAndTheInvisibleFrameMayStickOut) {
  MonitorContext monitor;
  monitor.work_area = {0, 0, 1920, 1040};
  const FrameInsets borders{7, 0, 7, 7};
  EXPECT_EQ(place_at_custom_position(monitor, 100, 50, 400, 530, borders), (ScreenRect{100, 50, 400, 530}));
  EXPECT_EQ(place_at_custom_position(monitor, 99999, 99999, 400, 530, borders), (ScreenRect{1527, 517, 400, 530}));
  EXPECT_EQ(place_at_custom_position(monitor, -5000, -5000, 400, 530, borders), (ScreenRect{-7, 0, 400, 530}));
  monitor.dpi = 144;
  monitor.work_area = {1920, 0, 2560, 1400};
  EXPECT_EQ(place_at_custom_position(monitor, 100, 50, 600, 795, {}), (ScreenRect{2070, 75, 600, 795}));
}

}  // namespace
}  // namespace qm::core
