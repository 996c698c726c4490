#include "platform/activate/force_foreground.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kForceEditor = 6200;

class ForceForegroundTest : public ::testing::Test {
 protected:
  ForceForegroundTest() {
    (void)windows().register_class({"Quillmere.Test", 0, [this](os::Hwnd w, std::uint32_t m, std::uint64_t wp,
                                                                 std::int64_t lp) {
                                      return windows().def_window_proc(w, m, wp, lp);
                                    }});
    own_ = *windows().create_window({.class_name = "Quillmere.Test", .title = "", .style = os::kWsPopup | os::kWsVisible,
                                     .x = 100, .y = 100, .width = 400, .height = 300});
    editor_ = windows().create_foreign_window({kForceEditor, 0, "Editor", "notes.txt"});
    windows().user_activates(editor_);  // the user works in the editor, so the system refuses us
  }
  os::SimulatedWindows& windows() { return desktop_.windows(); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  os::Hwnd own_ = 0;
  os::Hwnd editor_ = 0;
};

TEST_F(ForceForegroundTest, ARefusedWindowComesToTheFrontThroughTheAttachedInputAndIsDetachedAgain) {
  ASSERT_FALSE(windows().set_foreground_window(own_)) << "the system refuses the plain request";
  EXPECT_TRUE(force_foreground(windows(), desktop_.threads(), own_));
  EXPECT_EQ(windows().get_foreground_window(), own_);
  // Detached: the editor's thread no longer shares our input, so the plain request is refused.
  windows().user_activates(editor_);
  EXPECT_FALSE(windows().set_foreground_window(own_));
}

TEST_F(ForceForegroundTest, AMinimisedWindowIsRestoredAndOneInFrontNeedsNothing) {
  (void)windows().show_window(own_, os::kSwShowMinNoActive);
  EXPECT_TRUE(force_foreground(windows(), desktop_.threads(), own_));
  EXPECT_EQ(windows().snapshot(own_)->style & os::kWsMinimize, 0u);
  const std::size_t refusals = windows().foreground_refusals();
  EXPECT_TRUE(force_foreground(windows(), desktop_.threads(), own_));
  EXPECT_EQ(windows().foreground_refusals(), refusals) << "a window in front is not asked for again";
}

TEST_F(ForceForegroundTest, AHandleThatIsNoWindowIsFalse) {
  EXPECT_FALSE(force_foreground(windows(), desktop_.threads(), 0));
  const os::Hwnd gone = windows().create_foreign_window({kForceEditor, 0, "Editor", "old.txt"});
  windows().destroy_foreign_window(gone);
  EXPECT_FALSE(force_foreground(windows(), desktop_.threads(), gone));
  EXPECT_EQ(windows().get_foreground_window(), editor_);
}

}  // namespace
}  // namespace qm::platform
