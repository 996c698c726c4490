#include "os/desktop_clock.h"

#include <thread>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"

namespace qm::os {
namespace {

TEST(DesktopClock, ManualTimeMovesOnlyWhenAdvanced) {
  DesktopClock clock(ClockMode::kManual);
  const TimeMs wall = clock.now_ms();
  const std::uint64_t tick = clock.tick_count64();
  EXPECT_EQ(rfc3339_utc(wall), "2026-03-02T08:00:00.000Z");
  int told = 0;
  clock.add_advance_listener([&] { ++told; });
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(clock.now_ms(), wall);
  clock.advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(clock.now_ms(), wall + 1500);
  EXPECT_EQ(clock.tick_count64(), tick + 1500);
  EXPECT_EQ(told, 1);
}

// The running program's desktop: a timer fires by itself, on the machine's time.
TEST(DesktopClock, RealTimeTimersFireWithoutHelp) {
  Desktop desktop(std::filesystem::temp_directory_path(), ClockMode::kRealTime);
  SimulatedWindows& windows = desktop.windows();
  ASSERT_TRUE(windows.register_class({"Test.Clock", 0, [&](Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
    return windows.def_window_proc(h, m, w, l);
  }}));
  Hwnd w = *windows.create_window({0, "Test.Clock", "", 0, 0, 0, 0, 0, kHwndMessage});
  const std::uint32_t before = windows.get_tick_count();
  ASSERT_TRUE(windows.set_timer(w, 5, 20));
  Msg msg;
  ASSERT_EQ(windows.get_message(msg, 0, 0, 0), 1);
  EXPECT_EQ(msg.message, kWmTimer);
  EXPECT_EQ(msg.wparam, 5u);
  EXPECT_GE(windows.get_tick_count() - before, 20u);
}

}  // namespace
}  // namespace qm::os
