#include "platform/window/window_style.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "platform/screen/screen_monitors.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class WindowStylesTest : public ::testing::Test {
 protected:
  WindowStylesTest() {
    EXPECT_TRUE(windows().register_class({"Quillmere.Test", 0, [this](os::Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
      return windows().def_window_proc(h, m, w, l);
    }}));
  }
  os::SimulatedWindows& windows() { return desktop_.windows(); }
  os::Hwnd create(std::uint32_t style, os::Rect r = {100, 100, 500, 400}) {
    return windows().create_window({0, "Quillmere.Test", "card", style, r.left, r.top, r.width(), r.height(), 0}).value_or(0);
  }
  os::WindowSnapshot facts(os::Hwnd w) { return windows().snapshot(w).value(); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  ScreenMonitors screen_{desktop_.monitors()};
  WindowStyles styles_{desktop_.windows(), screen_};
};

TEST_F(WindowStylesTest, EveryOperationOnAGoneWindowNamesItsHandleAndCallsNothing) {
  os::Hwnd w = create(os::kWsPopup);
  ASSERT_TRUE(windows().destroy_window(w));
  const std::string expected = fmt::format("{:#x} is not a window", w);
  const std::vector<Done> results = {
      styles_.hide_window(w),           styles_.show_window_no_activate(w),   styles_.set_window_topmost(w),
      styles_.move_window_dpi(w, 0, 0, 10, 10), styles_.set_window_no_activate_tool(w), styles_.clear_window_no_activate(w),
      styles_.set_window_click_through(w, true), styles_.set_round_region(w, RoundRegion{0, 0, 10, 10, 2}),
      styles_.set_window_cloak(w, true), styles_.set_window_border_colour(w, 0xFF), styles_.disable_window_transitions(w),
      styles_.enable_window_transitions(w)};
  for (const Done& r : results) {
    ASSERT_FALSE(r);
    EXPECT_EQ(platform_error_text(r.error()), expected);
  }
  EXPECT_EQ(platform_error_text(styles_.hide_window(0).error()), "0x0 is not a window");
  EXPECT_EQ(windows().loose_regions(), 0u);
  EXPECT_FALSE(styles_.window_visible(w));
  EXPECT_FALSE(styles_.window_rect(w));
  EXPECT_FALSE(styles_.window_frame_insets(w));
}

TEST_F(WindowStylesTest, ShowingAndHidingTwiceStillReportsDone) {
  os::Hwnd w = create(os::kWsPopup);
  EXPECT_TRUE(styles_.show_window_no_activate(w));
  EXPECT_TRUE(styles_.show_window_no_activate(w));
  EXPECT_TRUE(styles_.window_visible(w));
  EXPECT_NE(windows().get_foreground_window(), w);
  EXPECT_TRUE(styles_.hide_window(w));
  EXPECT_TRUE(styles_.hide_window(w));
  EXPECT_FALSE(styles_.window_visible(w));
}

TEST_F(WindowStylesTest, ExtendedStylesAreWrittenOnlyWhenTheyChange) {
  os::Hwnd w = create(os::kWsPopup);
  EXPECT_TRUE(styles_.clear_window_no_activate(w));
  EXPECT_TRUE(styles_.set_window_click_through(w, false));
  EXPECT_EQ(facts(w).set_window_long_calls, 0u) << "already as wanted";
  EXPECT_TRUE(styles_.set_window_no_activate_tool(w));
  EXPECT_TRUE(styles_.set_window_no_activate_tool(w));
  EXPECT_EQ(facts(w).set_window_long_calls, 2u) << "the tool style is written every time";
  EXPECT_EQ(facts(w).ex_style & 0x08000080u, 0x08000080u);
  EXPECT_TRUE(styles_.set_window_click_through(w, true));
  EXPECT_TRUE(styles_.set_window_click_through(w, true));
  EXPECT_EQ(facts(w).ex_style & 0x80020u, 0x80020u);
  EXPECT_TRUE(styles_.clear_window_no_activate(w));
  EXPECT_EQ(facts(w).ex_style & os::kWsExNoActivate, 0u);
  EXPECT_TRUE(styles_.set_window_click_through(w, false));
  EXPECT_EQ(facts(w).ex_style & 0x80020u, 0u);
  EXPECT_EQ(facts(w).set_window_long_calls, 5u);
}

TEST_F(WindowStylesTest, MovingToAMonitorOfAnotherDpiMovesBeforeSizing) {
  os::MonitorLayout right;
  right.bounds = {1920, 0, 4480, 1440};
  right.work = {1920, 0, 4480, 1400};
  right.dpi = 144;
  right.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().add_monitor(right);
  os::Hwnd w = create(os::kWsPopup);
  EXPECT_TRUE(styles_.move_window_dpi(w, 200, 200, 400, 300));
  EXPECT_EQ(facts(w).set_window_pos_calls, 1u) << "the same monitor: one call";
  EXPECT_TRUE(styles_.move_window_dpi(w, 2400, 200, 600, 450));
  EXPECT_EQ(facts(w).set_window_pos_calls, 3u) << "96 to 144 DPI: move, then move and size";
  EXPECT_EQ(facts(w).rect, (os::Rect{2400, 200, 3000, 650}));
  EXPECT_TRUE(facts(w).ex_style & os::kWsExTopmost);
  EXPECT_TRUE(styles_.set_window_topmost(w));
}

TEST_F(WindowStylesTest, RoundRegionsAndTheirFailures) {
  os::Hwnd w = create(os::kWsPopup, {0, 0, 400, 200});
  ASSERT_TRUE(styles_.set_round_region(w, RoundRegion{0, 0, 400, 200, 8}));
  EXPECT_EQ(facts(w).region, (os::WindowRegion{{0, 0, 401, 201}, 16, 16, {}}));
  ASSERT_TRUE(styles_.set_round_region(w, std::nullopt));
  EXPECT_FALSE(facts(w).region);
  windows().set_region_failures(true, false);
  EXPECT_EQ(platform_error_text(styles_.set_round_region(w, RoundRegion{0, 0, 4, 4, 1}).error()),
            "CreateRoundRectRgn failed");
  windows().set_region_failures(false, true);
  EXPECT_EQ(platform_error_text(styles_.set_round_region(w, RoundRegion{0, 0, 4, 4, 1}).error()), "SetWindowRgn failed");
  EXPECT_EQ(windows().loose_regions(), 0u) << "the region the window did not take is deleted";
  EXPECT_EQ(platform_error_text(styles_.set_round_region(w, std::nullopt).error()), "SetWindowRgn failed");
}

TEST_F(WindowStylesTest, WindowManagerAttributes) {
  os::Hwnd w = create(os::kWsPopup);
  ASSERT_TRUE(styles_.set_window_cloak(w, true));
  EXPECT_TRUE(facts(w).cloaked);
  ASSERT_TRUE(styles_.set_window_border_colour(w, 0x00FF8800));
  ASSERT_TRUE(styles_.disable_window_transitions(w));
  EXPECT_EQ(facts(w).dwm_attributes.at(os::kDwmwaBorderColor), 0x00FF8800u);
  EXPECT_EQ(facts(w).dwm_attributes.at(os::kDwmwaTransitionsForceDisabled), 1u);
  ASSERT_TRUE(styles_.enable_window_transitions(w));
  EXPECT_EQ(facts(w).dwm_attributes.at(os::kDwmwaTransitionsForceDisabled), 0u);
  os::Hwnd child = windows().create_window({0, "Quillmere.Test", "", os::kWsChild, 0, 0, 5, 5, w}).value();
  EXPECT_EQ(platform_error_text(styles_.set_window_cloak(child, true).error()),
            "DwmSetWindowAttribute: Win32 error 0x80070057");
}

TEST_F(WindowStylesTest, FrameInsetsAreTheInvisibleBorders) {
  os::Hwnd framed = create(os::kWsOverlappedWindow, {100, 100, 500, 400});
  EXPECT_EQ(styles_.window_frame_insets(framed), (core::FrameInsets{7, 30, 7, 7})) << "8-pixel frames, 1 visible";
  os::Hwnd borderless = create(os::kWsPopup);
  EXPECT_EQ(styles_.window_frame_insets(borderless), (core::FrameInsets{0, 0, 0, 0}));
  EXPECT_EQ(styles_.window_rect(borderless), (core::ScreenRect{100, 100, 400, 300}));
  os::Hwnd empty = create(os::kWsPopup, {10, 10, 10, 50});
  EXPECT_FALSE(styles_.window_rect(empty));
  EXPECT_FALSE(styles_.window_frame_insets(empty));
}

TEST_F(WindowStylesTest, ClientAreaAnimationIsOnUnlessTheSystemSaysOff) {
  EXPECT_TRUE(styles_.client_area_animation_on());
  windows().set_system_parameter(os::kSpiGetClientAreaAnimation, 0);
  EXPECT_FALSE(styles_.client_area_animation_on());
  windows().set_system_parameter(os::kSpiGetClientAreaAnimation, std::nullopt);
  EXPECT_TRUE(styles_.client_area_animation_on()) << "the call itself fails";
}

}  // namespace
}  // namespace qm::platform
