#include "platform/field_overlay/field_overlay_thread.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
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

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(FieldOverlayThreadTest, TheScansSinkReachesTheOverlayOnItsThreadAndAStopClosesItOnce) {
  auto spawned = spawn_message_thread(desktop_.threads(), desktop_.windows(), "quillmere-field-overlay", false);
  ASSERT_TRUE(spawned);
  const std::uint64_t tag = 0xB001;
  field_scan_state().begin(tag, std::nullopt);
  const FieldOverlayThread overlay{*spawned, tag};
  const FieldOverlaySystem system{desktop_.windows(), desktop_.gdi(), desktop_.monitors(), desktop_.clock()};
  const auto created = call_and_wait(overlay.thread, [&] {
    return create_field_overlay(system, {std::chrono::seconds(125), nullptr, tag, overlay.thread.hwnd(), 0xFF0078D4});
  });
  ASSERT_TRUE(created);
  ASSERT_TRUE(*created);
  const os::Hwnd window = overlay_window();
  ASSERT_NE(window, 0u);

  const MessageThread::Weak weak(overlay.thread);
  show_field_overlay(weak, std::vector<MarkedField>{{10, 10, 100, 20, false, {}}}, tag);
  show_field_overlay(weak, std::vector<MarkedField>{}, tag + 1);  // another pick's
  const auto still_open = call_and_wait(overlay.thread, [] { return thread_has_field_overlay(); });
  ASSERT_TRUE(still_open);
  EXPECT_TRUE(*still_open);
  EXPECT_EQ(desktop_.gdi().layered_picture(window)->updates, 2u);

  stop_field_overlay(overlay);
  stop_field_overlay(overlay);  // does nothing the second time
  EXPECT_EQ(overlay_window(), 0u);
  EXPECT_EQ(field_scan_state().active_token(), 0u);
  show_field_overlay(weak, std::vector<MarkedField>{}, tag);  // the thread is gone: dropped
  EXPECT_EQ(desktop_.gdi().live_objects(), 0u);
}

}  // namespace
}  // namespace qm::platform
