#include "platform/field_scan/scan_inventory.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kOtherProgram = 4242;

class ScanInventoryTest : public ::testing::Test {
 protected:
  os::SimulatedWindows& windows() { return desktop_.windows(); }
  os::Hwnd other(os::Rect rect, std::uint32_t style = 0x10CF0000, std::uint32_t ex_style = 0) {
    os::ForeignWindow wanted;
    wanted.process_id = kOtherProgram;
    wanted.class_name = "Other.Window";
    wanted.style = style;
    wanted.ex_style = ex_style;
    wanted.rect = rect;
    return windows().create_foreign_window(wanted);
  }
  std::vector<VisibleWindow> visible_list() {
    const auto inventory = take_window_inventory(windows());
    return build_visible_list(inventory, desktop_.processes().get_current_process_id(),
                              field_scan_monitors(desktop_.monitors()), [](std::uint64_t) { return true; });
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(ScanInventoryTest, WindowsThatShowNothingNeitherAreSearchedNorHideAndAHungOneHides) {
  const os::Rect over{100, 100, 700, 500};
  const os::Rect under{200, 200, 600, 400};
  struct Case {
    const char* name;
    std::function<os::Hwnd()> make_above;
    bool above_listed;
  };
  const Case cases[] = {
      {"minimised", [&] { return other(over, 0x10CF0000 | os::kWsMinimize); }, false},
      {"cloaked",
       [&] {
         const os::Hwnd w = other(over);
         windows().dwm_set_window_attribute(w, os::kDwmwaCloak, 1);
         return w;
       },
       false},
      {"click-through", [&] { return other(over, 0x10CF0000, os::kWsExLayered | os::kWsExTransparent); }, false},
      {"faded",
       [&] {
         const os::Hwnd w = other(over, 0x10CF0000, os::kWsExLayered);
         EXPECT_TRUE(windows().set_layered_window_attributes(w, 0, 0, os::kLwaAlpha));
         return w;
       },
       false},
      {"invisible", [&] { return other(over, 0x00CF0000); }, false},
      {"the program's own",
       [&] {
         os::ForeignWindow own;
         own.process_id = desktop_.processes().get_current_process_id();
         own.rect = over;
         return windows().create_foreign_window(own);
       },
       false},
      {"hung",
       [&] {
         const os::Hwnd w = other(over);
         windows().set_hung(w, true);
         return w;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const os::Hwnd below = other(under);
    const os::Hwnd above = c.make_above();  // the newest window is the topmost
    const auto list = visible_list();
    const auto entry = [&](os::Hwnd w) -> const VisibleWindow* {
      for (const VisibleWindow& v : list) {
        if (v.handle == w) return &v;
      }
      return nullptr;
    };
    ASSERT_NE(entry(below), nullptr);
    EXPECT_EQ(entry(below)->searchable, !c.above_listed);
    EXPECT_EQ(entry(above) != nullptr, c.above_listed);
    if (entry(above)) {
      EXPECT_FALSE(entry(above)->searchable);
    }
    windows().destroy_foreign_window(above);
    windows().destroy_foreign_window(below);
  }
}

TEST_F(ScanInventoryTest, MonitorsWithoutADpiCountAs96AndUnreadableOnesAreLeftOut) {
  os::MonitorLayout second;
  second.bounds = {1920, 0, 3840, 1080};
  second.work = second.bounds;
  second.dpi = 0;
  second.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().add_monitor(second);
  os::MonitorLayout broken = second;
  broken.bounds = {-1920, 0, 0, 1080};
  broken.work = broken.bounds;
  broken.device_name = R"(\\.\DISPLAY3)";
  broken.info_fails = true;
  desktop_.monitors().add_monitor(broken);
  const auto monitors = field_scan_monitors(desktop_.monitors());
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[1], (MonitorArea{{1920, 0, 1920, 1080}, 96}));
}

}  // namespace
}  // namespace qm::platform
