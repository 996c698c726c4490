#include "platform/screen/tray_anchor.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_windows.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kExplorer = 900;

class TrayAnchorTest : public ::testing::Test {
 protected:
  std::expected<core::TrayAnchor, PlatformError> anchor(std::optional<std::uint64_t> window = std::nullopt,
                                                        std::optional<core::ScreenRect> icon = std::nullopt) {
    return tray_icon_anchor(screen_, desktop_.monitors(), desktop_.windows(), window, icon);
  }
  void open_taskbar(os::Rect taskbar, os::Rect notify) {
    os::Hwnd tray = desktop_.windows().create_foreign_window({kExplorer, 0, "Shell_TrayWnd", "", 0x10000000, 0, taskbar});
    desktop_.windows().create_foreign_window({kExplorer, 0, "TrayNotifyWnd", "", 0x10000000, 0, notify, tray});
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  ScreenMonitors screen_{desktop_.monitors()};
};

TEST_F(TrayAnchorTest, TheFirstCandidatePointPicksTheCorner) {
  struct Row {
    const char* name;
    std::optional<core::ScreenRect> icon;
    bool notification_area;
    core::Corner corner;
  };
  const Row rows[] = {
      {"the taskbar's tray end", std::nullopt, false, core::Corner::kBottomRight},
      {"the icon's centre", core::ScreenRect{10, 10, 16, 16}, true, core::Corner::kTopLeft},
      {"an empty icon rectangle falls through", core::ScreenRect{10, 10, 0, 16}, true, core::Corner::kBottomRight},
      {"the notification area", std::nullopt, true, core::Corner::kBottomRight},
  };
  for (const Row& row : rows) {
    if (row.notification_area) open_taskbar({0, 1040, 1920, 1080}, {1700, 1040, 1920, 1080});
    auto result = anchor(std::nullopt, row.icon);
    ASSERT_TRUE(result) << row.name;
    EXPECT_EQ(result->corner, row.corner) << row.name;
    EXPECT_EQ(result->context.work_area, (core::ScreenRect{0, 0, 1920, 1040})) << row.name;
  }
}

TEST_F(TrayAnchorTest, AnAutoHidingTaskbarOnTheLeftNarrowsTheWorkArea) {
  os::MonitorLayout full;
  full.bounds = full.work = {0, 0, 1920, 1080};
  full.primary = true;
  full.device_name = R"(\\.\DISPLAY1)";
  desktop_.monitors().update_monitor(desktop_.monitors().primary_monitor(), full);
  desktop_.monitors().set_taskbar(os::Taskbar{os::TaskbarEdge::kLeft, {0, 0, 48, 1080}});
  auto result = anchor();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->context.work_area, (core::ScreenRect{48, 0, 1872, 1080}));
  EXPECT_EQ(result->corner, core::Corner::kBottomLeft) << "the tray end of a left taskbar is its bottom";
}

TEST_F(TrayAnchorTest, WithoutAnyCandidateTheCornerIsBottomRightAndOnlyNoMonitorFails) {
  desktop_.monitors().set_taskbar(std::nullopt);
  auto result = anchor(0x4242);  // not a window: the pointer's monitor
  ASSERT_TRUE(result);
  EXPECT_EQ(result->corner, core::Corner::kBottomRight);
  desktop_.monitors().remove_monitor(desktop_.monitors().primary_monitor());
  auto failed = anchor();
  ASSERT_FALSE(failed);
  EXPECT_EQ(platform_error_text(failed.error()), "no monitor near the cursor");
}

}  // namespace
}  // namespace qm::platform

namespace qm::platform {
namespace {

// The notice window goes to the monitor of the notification area, not to the window's.
TEST_F(TrayAnchorTest, TheNoticeFollowsTheNotificationAreasMonitor) {
  os::MonitorLayout right;
  right.bounds = {1920, 0, 3200, 1024};
  right.work = {1920, 0, 3200, 984};
  right.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().add_monitor(right);
  desktop_.monitors().set_taskbar(std::nullopt);
  const os::Hwnd on_primary = desktop_.windows().create_foreign_window({kExplorer, 0, "App", "", 0x10000000, 0,
                                                                        {100, 100, 500, 500}});
  auto fallback = notification_area_anchor(screen_, desktop_.monitors(), desktop_.windows(), on_primary);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->context.work_area, (core::ScreenRect{0, 0, 1920, 1040})) << "no taskbar: the window's monitor";
  EXPECT_EQ(fallback->corner, core::Corner::kBottomRight);
  EXPECT_FALSE(notification_area_anchor(screen_, desktop_.monitors(), desktop_.windows(), std::nullopt));

  open_taskbar({1920, 0, 3200, 40}, {3000, 0, 3200, 40});  // along the top of the right monitor
  auto tray = notification_area_anchor(screen_, desktop_.monitors(), desktop_.windows(), on_primary);
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->context.work_area, (core::ScreenRect{1920, 0, 1280, 984}));
  EXPECT_EQ(tray->corner, core::Corner::kTopRight);
}

}  // namespace
}  // namespace qm::platform
