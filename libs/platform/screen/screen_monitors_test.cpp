#include "platform/screen/screen_monitors.h"

#include <gtest/gtest.h>

#include "testing/temp_env.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_monitors.h"
#include "os/system_errors.h"

namespace qm::platform {
namespace {

os::MonitorLayout layout(os::Rect bounds, os::Rect work, std::uint32_t dpi, std::string device, std::string friendly,
                         std::string path) {
  os::MonitorLayout l;
  l.bounds = bounds;
  l.work = work;
  l.dpi = dpi;
  l.device_name = std::move(device);
  l.friendly_name = std::move(friendly);
  l.device_path = std::move(path);
  return l;
}

class ScreenMonitorsTest : public ::testing::Test {
 protected:
  ScreenMonitorsTest() {
    primary_ = sim().primary_monitor();
    right_ = sim().add_monitor(layout({1920, 0, 4480, 1440}, {1920, 0, 4480, 1400}, 144, R"(\\.\DISPLAY2)",
                                      "  DELL U2720Q ", R"(\\?\DISPLAY#DEL0001)"));
  }
  os::SimulatedMonitors& sim() { return desktop_.monitors(); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  ScreenMonitors screen_{desktop_.monitors()};
  os::Hmonitor primary_ = 0, right_ = 0;
};

TEST_F(ScreenMonitorsTest, ContextsOfRectanglesPointsAndWindows) {
  sim().set_cursor({2000, 10});
  auto of_rect = screen_.monitor_of_rect({3000, 100, 10, 10});
  ASSERT_TRUE(of_rect);
  EXPECT_EQ(of_rect->work_area, (core::ScreenRect{1920, 0, 2560, 1400}));
  EXPECT_EQ(of_rect->dpi, 144u);
  EXPECT_EQ(of_rect->pointer_x, 2000);
  EXPECT_FALSE(of_rect->focus_rect);
  // Centre rounded toward zero: width 5 at x 1915 gives 1917, still on the primary monitor.
  EXPECT_EQ(screen_.monitor_of_rect({1915, 0, 5, 5})->dpi, 96u);
  EXPECT_EQ(screen_.monitor_of_rect({1915, 0, 11, 5})->dpi, 144u);
  // A rectangle on no monitor still yields the nearest one.
  EXPECT_EQ(screen_.monitor_of_rect({9000, 9000, 10, 10})->dpi, 144u);
  auto at_cursor = screen_.monitor_at_cursor();
  ASSERT_TRUE(at_cursor);
  EXPECT_EQ(at_cursor->dpi, 144u);
}

TEST_F(ScreenMonitorsTest, FailuresOfTheSystemsCalls) {
  os::MonitorLayout zero = layout({-1280, 0, 0, 1024}, {-1280, 0, 0, 984}, 0, R"(\\.\DISPLAY3)", "", "");
  const os::Hmonitor left = sim().add_monitor(zero);
  EXPECT_EQ(screen_.monitor_info_for(left, 0, 0)->dpi, 96u) << "a monitor reporting DPI 0";

  sim().set_cursor_failure(os::kErrorAccessDenied);
  auto at_cursor = screen_.monitor_at_cursor();
  ASSERT_FALSE(at_cursor);
  EXPECT_EQ(platform_error_text(at_cursor.error()), "GetCursorPos: Win32 error 0x80070005");
  auto of_rect = screen_.monitor_of_rect({0, 0, 10, 10});
  ASSERT_TRUE(of_rect) << "the pointer is only a detail";
  EXPECT_EQ(of_rect->pointer_x, 0);
  EXPECT_EQ(screen_.pointer_caret_rect(), (core::ScreenRect{0, 0, 1, 20}));
  sim().set_cursor_failure(std::nullopt);

  // A monitor removed between two calls.
  sim().remove_monitor(left);
  auto gone = screen_.monitor_info_for(left, 0, 0);
  ASSERT_FALSE(gone);
  EXPECT_EQ(platform_error_text(gone.error()), "GetMonitorInfoW: Win32 error 0x800705b5");
  sim().remove_monitor(right_);
  sim().remove_monitor(primary_);
  EXPECT_EQ(platform_error_text(screen_.monitor_at_cursor().error()), "no monitor near the cursor");
  EXPECT_EQ(platform_error_text(screen_.monitor_of_rect({0, 0, 1, 1}).error()), "no monitor near the rectangle");
  EXPECT_EQ(platform_error_text(screen_.monitor_for_window(0).error()), "no monitor for the window");
  EXPECT_TRUE(screen_.list_monitors().empty());
  EXPECT_TRUE(screen_.describe_monitors().empty());
  EXPECT_FALSE(screen_.monitor_for_saved_monitor("x", "y"));
}

TEST_F(ScreenMonitorsTest, ListingLeavesOutAMonitorThatCannotBeRead) {
  os::MonitorLayout broken = layout({0, 1080, 1920, 2160}, {0, 1080, 1920, 2160}, 96, R"(\\.\DISPLAY3)", "", "");
  broken.info_fails = true;
  sim().add_monitor(broken);
  auto areas = screen_.list_monitors();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].bounds, (core::ScreenRect{0, 0, 1920, 1080}));
  EXPECT_EQ(areas[1].work_area, (core::ScreenRect{1920, 0, 2560, 1400}));
}

TEST_F(ScreenMonitorsTest, DescriptionsCarryTheDisplaysIdentity) {
  os::MonitorLayout panel = layout({-1280, 0, 0, 800}, {-1280, 0, 0, 760}, 120, R"(\\.\DISPLAY2)", "Built-in",
                                   R"(\\?\DISPLAY#BOE0001)");
  panel.output_technology = os::kOutputTechnologyDisplayPortEmbedded;
  sim().add_monitor(panel);  // reports the same GDI device name as the right-hand monitor
  auto all = screen_.describe_monitors();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0].primary);
  EXPECT_EQ(all[0].friendly_name, "Generic PnP Monitor");
  EXPECT_EQ(all[1].friendly_name, "DELL U2720Q") << "trimmed";
  EXPECT_EQ(all[1].id, R"(\\?\DISPLAY#DEL0001)");
  EXPECT_FALSE(all[1].internal);
  EXPECT_EQ(all[2].device_name, R"(\\.\DISPLAY2)");
  EXPECT_EQ(all[2].friendly_name, "") << "the first monitor of a device name takes its identity";
  EXPECT_FALSE(all[2].id);

  sim().fail_display_config({os::kErrorInsufficientBuffer, os::kErrorInsufficientBuffer});
  EXPECT_EQ(screen_.describe_monitors()[1].friendly_name, "DELL U2720Q") << "asked again twice";
  sim().fail_display_config({os::kErrorInsufficientBuffer, os::kErrorInsufficientBuffer, os::kErrorInsufficientBuffer});
  EXPECT_EQ(screen_.describe_monitors()[1].friendly_name, "") << "three changes in a row: no identities";
  sim().fail_display_config({os::kErrorGenFailure});
  auto failed = screen_.describe_monitors();
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_FALSE(failed[0].id);
}

TEST_F(ScreenMonitorsTest, SavedPositionsAndMonitorsAreFoundAgain) {
  const core::ScreenRect right_work{1920, 0, 2560, 1400};
  struct Row {
    const char* name;
    std::string device;
    std::optional<std::string> id;
    core::ScreenRect work;
    std::optional<std::uint32_t> dpi;
  };
  const Row rows[] = {
      {"by id", "other", R"(\\?\DISPLAY#DEL0001)", {0, 0, 1, 1}, 144},
      {"id changed: device and work area", R"(\\.\DISPLAY2)", "gone", right_work, 144},
      {"only the work area", R"(\\.\DISPLAY9)", std::nullopt, right_work, 144},
      {"nothing matches", R"(\\.\DISPLAY2)", "gone", {0, 0, 5, 5}, std::nullopt},
  };
  for (const Row& row : rows) {
    auto found = screen_.monitor_for_saved_position(row.device, row.id, row.work);
    EXPECT_EQ(found ? std::optional(found->dpi) : std::nullopt, row.dpi) << row.name;
  }
  auto identity = screen_.monitor_identity_of_window(0);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->device_name, R"(\\.\DISPLAY1)");

  EXPECT_EQ(screen_.monitor_for_saved_monitor(R"(\\?\DISPLAY#DEL0001)", "")->dpi, 144u);
  EXPECT_EQ(screen_.monitor_for_saved_monitor("gone", "DELL U2720Q")->dpi, 144u) << "one monitor of that name";
  sim().add_monitor(layout({0, 1080, 1920, 2160}, {0, 1080, 1920, 2160}, 120, R"(\\.\DISPLAY3)", "DELL U2720Q", ""));
  EXPECT_FALSE(screen_.monitor_for_saved_monitor("gone", "DELL U2720Q")) << "two monitors of that name";
  EXPECT_EQ(screen_.monitor_for_saved_monitor(R"(\\.\DISPLAY3)", "")->dpi, 120u) << "no id: the device name";
}

TEST_F(ScreenMonitorsTest, ThePrimaryMonitorAndTheCursorOrWhyTheyCannotBeRead) {
  sim().set_cursor({2000, 10});
  auto primary = screen_.primary_monitor();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->work_area, (core::ScreenRect{0, 0, 1920, 1040}));
  EXPECT_EQ(screen_.cursor_position(), (std::pair<std::int32_t, std::int32_t>{2000, 10}));
  // A display change in progress: the system names no monitor primary.
  sim().report_no_primary(true);
  ASSERT_FALSE(screen_.primary_monitor());
  EXPECT_EQ(platform_error_text(screen_.primary_monitor().error()), "no primary monitor");
  sim().set_cursor_failure(os::kErrorAccessDenied);
  ASSERT_FALSE(screen_.cursor_position());
  EXPECT_EQ(platform_error_text(screen_.cursor_position().error()), "GetCursorPos: Win32 error 0x80070005");
}

}  // namespace
}  // namespace qm::platform
