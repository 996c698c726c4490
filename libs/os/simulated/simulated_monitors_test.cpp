#include "os/simulated/simulated_monitors.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/system_errors.h"

namespace qm::os {
namespace {

class MonitorsTest : public ::testing::Test {
 protected:
  MonitorsTest() {
    MonitorLayout right;
    right.bounds = {1920, -200, 4480, 1240};
    right.work = {1920, -200, 4480, 1200};
    right.dpi = 144;
    right.device_name = R"(\\.\DISPLAY2)";
    right.friendly_name = "DELL U2720Q";
    right.device_path = R"(\\?\DISPLAY#DEL4321#5&2&0&UID4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
    right.output_technology = kOutputTechnologyDisplayPortExternal;
    second_ = monitors().add_monitor(right);
    first_ = monitors().primary_monitor();
  }
  SimulatedMonitors& monitors() { return desktop_.monitors(); }

  Desktop desktop_;
  Hmonitor first_ = 0, second_ = 0;
};

TEST_F(MonitorsTest, TheDesktopStartsWithOnePrimaryMonitorAndItsTaskbar) {
  Desktop fresh;
  auto all = fresh.monitors().enum_display_monitors();
  ASSERT_EQ(all.size(), 1u);
  auto info = fresh.monitors().get_monitor_info(all[0]);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->monitor, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(info->work, (Rect{0, 0, 1920, 1040}));
  EXPECT_TRUE(info->primary);
  EXPECT_EQ(info->device_name, R"(\\.\DISPLAY1)");
  EXPECT_EQ(*fresh.monitors().get_dpi_for_monitor(all[0]), 96u);
  auto taskbar = fresh.monitors().taskbar_position();
  ASSERT_TRUE(taskbar);
  EXPECT_EQ(taskbar->edge, TaskbarEdge::kBottom);
  EXPECT_EQ(taskbar->rect, (Rect{0, 1040, 1920, 1080}));
  EXPECT_EQ(*fresh.monitors().get_cursor_pos(), (Point{960, 540}));
}

TEST_F(MonitorsTest, PointsAndRectanglesFindTheirMonitor) {
  struct Case {
    const char* what;
    Point point;
    std::uint32_t flags;
    int want;  // 0 none, 1 the first monitor, 2 the second
  } cases[] = {
      {"on the first", {10, 10}, kMonitorDefaultToNull, 1},
      {"on the second", {2000, -100}, kMonitorDefaultToNull, 2},
      {"right edge belongs to the next", {1920, 0}, kMonitorDefaultToNull, 2},
      {"off every monitor", {-50, -300}, kMonitorDefaultToNull, 0},
      {"off, primary", {5000, 5000}, kMonitorDefaultToPrimary, 1},
      {"off, nearest", {5000, 5000}, kMonitorDefaultToNearest, 2},
      {"off, nearest on the left", {-50, 500}, kMonitorDefaultToNearest, 1},
  };
  for (const auto& c : cases) {
    Hmonitor want = c.want == 0 ? 0 : c.want == 1 ? first_ : second_;
    EXPECT_EQ(monitors().monitor_from_point(c.point, c.flags), want) << c.what;
  }
  EXPECT_EQ(monitors().monitor_from_rect({1800, 0, 2100, 100}, kMonitorDefaultToNull), second_)
      << "the larger share wins";
  EXPECT_EQ(monitors().monitor_from_rect({1700, 0, 2000, 100}, kMonitorDefaultToNull), first_);
  EXPECT_EQ(monitors().monitor_from_rect({-500, -500, -400, -400}, kMonitorDefaultToNearest), first_);
}

TEST_F(MonitorsTest, RemovedMonitorsAreGoneAndThePrimaryMovesOn) {
  monitors().remove_monitor(first_);
  EXPECT_EQ(monitors().get_monitor_info(first_).error(), kErrorInvalidMonitorHandle);
  EXPECT_EQ(monitors().get_dpi_for_monitor(first_).error(), kEInvalidArg);
  EXPECT_EQ(monitors().primary_monitor(), second_);
  EXPECT_TRUE(monitors().get_monitor_info(second_)->primary);
  EXPECT_EQ(monitors().monitor_from_point({10, 10}, kMonitorDefaultToNearest), second_);
}

TEST_F(MonitorsTest, DisplayConfigurationNamesEachSourceAndItsDisplay) {
  monitors().fail_display_config({kErrorInsufficientBuffer});
  EXPECT_EQ(monitors().query_display_config().error(), kErrorInsufficientBuffer);
  auto paths = monitors().query_display_config();
  ASSERT_TRUE(paths);
  ASSERT_EQ(paths->size(), 2u);
  EXPECT_EQ((*paths)[1].source_device_name, R"(\\.\DISPLAY2)");
  ASSERT_TRUE((*paths)[1].target);
  EXPECT_EQ((*paths)[1].target->friendly_name, "DELL U2720Q");
  EXPECT_EQ((*paths)[1].target->output_technology, kOutputTechnologyDisplayPortExternal);

  MonitorLayout broken;
  broken.bounds = broken.work = {4480, 0, 5760, 1024};
  broken.device_name = R"(\\.\DISPLAY2)";  // reports the name of another
  broken.dpi = 0;                           // reports no DPI
  broken.target_name_fails = true;
  Hmonitor third = monitors().add_monitor(broken);
  paths = monitors().query_display_config();
  ASSERT_EQ(paths->size(), 3u);
  EXPECT_EQ((*paths)[2].source_device_name, R"(\\.\DISPLAY2)");
  EXPECT_FALSE((*paths)[2].target);
  EXPECT_EQ(*monitors().get_dpi_for_monitor(third), 0u);
  EXPECT_EQ(monitors().dpi_near({4500, 10, 4600, 100}), 96u) << "windows see 96 when the monitor reports none";
}

TEST_F(MonitorsTest, CursorReadsCanFail) {
  monitors().set_cursor({2500, 100});
  EXPECT_EQ(*monitors().get_cursor_pos(), (Point{2500, 100}));
  monitors().set_cursor_failure(kErrorAccessDenied);
  EXPECT_EQ(monitors().get_cursor_pos().error(), kErrorAccessDenied);
  EXPECT_EQ(monitors().cursor(), (Point{2500, 100})) << "messages still carry the cursor";
}

}  // namespace
}  // namespace qm::os
