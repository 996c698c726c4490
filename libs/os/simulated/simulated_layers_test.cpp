#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::os {
namespace {

class LayeredWindowsTest : public ::testing::Test {
 protected:
  SimulatedWindows& windows() { return desktop_.windows(); }
  SimulatedGdi& gdi() { return desktop_.gdi(); }
  Hwnd foreign(std::uint32_t ex_style) {
    ForeignWindow wanted;
    wanted.process_id = 4242;
    wanted.class_name = "Other.Window";
    wanted.ex_style = ex_style;
    return windows().create_foreign_window(wanted);
  }

  testing::TempEnv env_;
  Desktop desktop_{env_.os_root()};
};

TEST_F(LayeredWindowsTest, UpdateLayeredWindowShowsTheSelectedBitmapOfALayeredWindowOnly) {
  const Hwnd layered = foreign(kWsExLayered | kWsExTransparent);
  const Hwnd plain = foreign(0);
  const Hdc memory = *gdi().create_compatible_dc(0);
  const DibSection dib = *gdi().create_dib_section(0, 4, 3);
  for (std::uint32_t i = 0; i < 12; ++i) dib.bits[i] = 0x8C000000u + i;
  const Hgdiobj previous = gdi().select_object(memory, dib.bitmap);
  const LayeredUpdate update{{-5, 7}, 4, 3, memory, {0, 0}, 0, kAcSrcOver, 255, kAcSrcAlpha, kUlwAlpha};

  ASSERT_TRUE(gdi().update_layered_window(layered, update));
  const auto picture = gdi().layered_picture(layered);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->position, (Point{-5, 7}));
  EXPECT_EQ(picture->surface.width, 4);
  EXPECT_EQ(picture->surface.pixels[11], 0x8C00000Bu);
  EXPECT_EQ(picture->updates, 1u);

  EXPECT_EQ(gdi().update_layered_window(plain, update).error(), kErrorInvalidParameter);
  EXPECT_EQ(gdi().update_layered_window(0x999990, update).error(), kErrorInvalidWindowHandle);
  LayeredUpdate too_big = update;
  too_big.width = 5;
  EXPECT_EQ(gdi().update_layered_window(layered, too_big).error(), kErrorInvalidParameter);
  gdi().set_failure(SimulatedGdi::Call::kUpdateLayeredWindow, kErrorNotEnoughMemory);
  EXPECT_EQ(gdi().update_layered_window(layered, update).error(), kErrorNotEnoughMemory);
  gdi().set_failure(SimulatedGdi::Call::kUpdateLayeredWindow, std::nullopt);

  gdi().select_object(memory, previous);
  EXPECT_TRUE(gdi().delete_dc(memory));
  EXPECT_TRUE(gdi().delete_object(dib.bitmap));
  EXPECT_EQ(gdi().live_objects(), 0u);
}

TEST_F(LayeredWindowsTest, LayeredAttributesAnswerOnlyWhatWasSet) {
  const Hwnd layered = foreign(kWsExLayered);
  EXPECT_EQ(windows().get_layered_window_attributes(layered).error(), kErrorInvalidParameter);
  ASSERT_TRUE(windows().set_layered_window_attributes(layered, 0, 0, kLwaAlpha));
  const auto attributes = windows().get_layered_window_attributes(layered);
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->alpha, 0);
  EXPECT_EQ(attributes->flags, kLwaAlpha);
  EXPECT_EQ(windows().get_layered_window_attributes(foreign(0)).error(), kErrorInvalidParameter);
  EXPECT_EQ(windows().dwm_get_extended_frame_bounds(layered), (Rect{100, 100, 900, 700}));
  EXPECT_EQ(windows().dwm_get_extended_frame_bounds(0x999990).error(), kEHandle);
}

TEST_F(LayeredWindowsTest, ARectangleRegionLessHolesBecomesTheWindowsRegion) {
  const Hwnd window = foreign(kWsExLayered);
  const std::uint64_t whole = windows().create_rect_rgn(0, 0, 800, 600);
  const std::uint64_t hole = windows().create_rect_rgn(10, 10, 110, 30);
  EXPECT_EQ(windows().combine_rgn(whole, whole, hole, kRgnDiff), kComplexRegion);
  EXPECT_EQ(windows().combine_rgn(whole, whole, hole, 1), kRegionError) << "only RGN_DIFF";
  EXPECT_EQ(windows().combine_rgn(whole, whole, 0x12345, kRgnDiff), kRegionError);
  EXPECT_TRUE(windows().delete_object(hole));
  ASSERT_TRUE(windows().set_window_rgn(window, whole, true));
  const auto region = windows().snapshot(window)->region;
  ASSERT_TRUE(region);
  EXPECT_EQ(region->rect, (Rect{0, 0, 800, 600}));
  EXPECT_EQ(region->holes, (std::vector<Rect>{{10, 10, 110, 30}}));
  EXPECT_EQ(windows().loose_regions(), 0u);
}

}  // namespace
}  // namespace qm::os
