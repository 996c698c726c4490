#include "core/tray/tray_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qm {
namespace {

TEST(TrayArea, LogicalValuesRoundHalvesAwayFromZeroAndPhysicalOnesStay) {
  const struct {
    double value;
    bool logical;
    std::int32_t pixels;
  } cases[] = {{10.5, true, 11},   {-10.5, true, -11}, {10.4, true, 10}, {10.9, false, 10},
               {-3.0, false, -3},  {0.5, true, 1},     {1e12, true, std::numeric_limits<std::int32_t>::max()},
               {-1e12, false, std::numeric_limits<std::int32_t>::min()},
               {std::nan(""), true, 0}, {std::nan(""), false, 0},
               {std::numeric_limits<double>::infinity(), false, std::numeric_limits<std::int32_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(tray_pixels(c.value, c.logical), c.pixels) << c.value << " " << c.logical;
}

TEST(TrayArea, NoRectangleIsAnAreaThatIsNotValid) {
  EXPECT_EQ(tray_area_of(std::nullopt), TrayArea{});
  EXPECT_FALSE(tray_area_of(std::nullopt).valid);
  const TrayArea area = tray_area_of(TrayIconRect{10.5, 1040, 24.4, 24, true, true});
  EXPECT_EQ(area, (TrayArea{true, 11, 1040, 24, 24}));
  EXPECT_EQ(tray_area_of(TrayIconRect{-5, -7, -1, 1e12, false, false}),
            (TrayArea{true, -5, -7, -1, std::numeric_limits<std::int32_t>::max()}));
}

}  // namespace
}  // namespace qm
