#include "platform/field_overlay/field_overlay_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "platform/field_overlay/field_overlay.h"
#include "platform/field_scan/field_scan_state.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class FieldOverlayThreadTest : public ::testing::Test {
 protected:
  os::Hwnd overlay_window() {
    for (os::Hwnd w : desktop_.windows().enum_windows()) {
      if (desktop_.windows().get_class_name(w).value_or("") == kFieldOverlayClass) return w;
    }
    return 0;
  }
  // A pick's overlay thread with its overlay made on it.
  FieldOverlayThread open(std::uint64_t tag) {
    auto spawned = spawn_field_overlay_thread(desktop_.threads(), desktop_.windows(), tag);
    EXPECT_TRUE(spawned);
    field_scan_state().begin(tag, std::nullopt);
    const FieldOverlaySystem system{desktop_.windows(), desktop_.gdi(), desktop_.monitors(), desktop_.clock()};
    const auto created = field_overlay_thread_main(
        *spawned, system, {std::chrono::seconds(125), nullptr, tag, MessageThread::Weak(spawned->thread), 0xFF0078D4});
    EXPECT_TRUE(created);
    return *spawned;
  }
  bool has_overlay(const FieldOverlayThread& overlay) {
    return call_and_wait(overlay.thread, [] { return thread_has_field_overlay(); }).value_or(false);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(FieldOverlayThreadTest, TheScansSinkReachesTheOverlayOnItsThreadAndAStopClosesItOnce) {
  const std::uint64_t tag = 0xB001;
  const FieldOverlayThread overlay = open(tag);
  const os::Hwnd window = overlay_window();
  ASSERT_NE(window, 0u);

  const auto sink = show_field_overlay_shim(MessageThread::Weak(overlay.thread));
  (*sink)(std::vector<MarkedField>{{10, 10, 100, 20, false, {}}}, tag);
  (*sink)(std::vector<MarkedField>{}, tag + 1);  // another pick's
  EXPECT_TRUE(has_overlay(overlay));
  EXPECT_EQ(desktop_.gdi().layered_picture(window)->updates, 2u);

  stop_field_overlay(overlay);
  stop_field_overlay(overlay);  // does nothing the second time
  EXPECT_EQ(overlay_window(), 0u);
  EXPECT_EQ(field_scan_state().active_token(), 0u);
  (*sink)(std::vector<MarkedField>{}, tag);  // the thread is gone: dropped
  EXPECT_EQ(desktop_.gdi().live_objects(), 0u);
}

// The thread passes on only the timers set through it: the overlay's own tick must reach it
// there, or the overlay would outlive its deadline and never follow the monitors.
TEST_F(FieldOverlayThreadTest, TheTimerReachesTheOverlayThroughItsThreadAndEndsItAtTheDeadline) {
  const std::uint64_t tag = 0xB002;
  const FieldOverlayThread overlay = open(tag);
  struct Ticks {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
  };
  auto ticks = std::make_shared<Ticks>();
  // Handlers run in the order they were added: this one after the overlay's.
  add_message_handler(overlay.thread, os::kWmTimer, [ticks](std::uint64_t timer, std::int64_t) {
    if (timer != kFieldOverlayTimer) return;
    {
      std::lock_guard lock(ticks->mutex);
      ++ticks->count;
    }
    ticks->changed.notify_all();
  });
  const auto ticked = [&](int count) {
    std::unique_lock lock(ticks->mutex);
    return ticks->changed.wait_for(lock, std::chrono::seconds(10), [&] { return ticks->count >= count; });
  };

  os::MonitorLayout right;
  right.bounds = {1920, 0, 3200, 1024};
  right.work = right.bounds;
  right.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().add_monitor(right);
  desktop_.clock().advance(std::chrono::milliseconds(250));
  ASSERT_TRUE(ticked(1));
  EXPECT_TRUE(has_overlay(overlay));
  std::size_t surfaces = 0;
  for (os::Hwnd w : desktop_.windows().enum_windows())
    surfaces += desktop_.windows().get_class_name(w).value_or("") == kFieldOverlayClass;
  EXPECT_EQ(surfaces, 2u) << "a new monitor is followed within one tick";

  desktop_.clock().advance(std::chrono::seconds(125));
  ASSERT_TRUE(ticked(2));
  EXPECT_FALSE(has_overlay(overlay));
  EXPECT_EQ(overlay_window(), 0u);
  EXPECT_EQ(field_scan_state().active_token(), 0u) << "closing ended the pick's scan";
  stop_field_overlay(overlay);
  EXPECT_EQ(desktop_.gdi().live_objects(), 0u);
}

}  // namespace
}  // namespace qm::platform
