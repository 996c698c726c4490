#include "platform/window/pointer_state.h"

#include <gtest/gtest.h>

#include "os/desktop_clock.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using std::chrono::milliseconds;

class PointerStateTest : public ::testing::Test {
 protected:
  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  PointerState pointer_{desktop_.windows(), desktop_.input(), desktop_.monitors()};
};

TEST_F(PointerStateTest, AScriptedPointerMovesAndHoldsItsButtonOverTheDesktopsClock) {
  desktop_.monitors().script_pointer({
      {milliseconds(0), {100, 100}, {.left = true}},
      {milliseconds(16), {140, 120}, {.left = true}},
      {milliseconds(40), {140, 120}, {}},
  });
  struct Row {
    milliseconds advance;
    std::pair<std::int32_t, std::int32_t> cursor;
    bool down;
  };
  const Row rows[] = {{milliseconds(0), {100, 100}, true},
                      {milliseconds(8), {100, 100}, true},
                      {milliseconds(8), {140, 120}, true},
                      {milliseconds(30), {140, 120}, false},
                      {milliseconds(1000), {140, 120}, false}};
  for (const Row& row : rows) {
    desktop_.clock().advance(row.advance);
    EXPECT_EQ(pointer_.cursor(), row.cursor);
    EXPECT_EQ(pointer_.primary_button_down(), row.down);
  }
  // The script's end leaves the cursor where it was.
  desktop_.monitors().script_pointer({});
  EXPECT_EQ(pointer_.cursor(), (std::pair<std::int32_t, std::int32_t>{140, 120}));
}

TEST_F(PointerStateTest, SwappedButtonsMakeTheRightButtonThePrimaryOne) {
  desktop_.monitors().script_pointer({{milliseconds(0), {10, 10}, {.left = false, .right = true}}});
  EXPECT_FALSE(pointer_.primary_button_down());
  desktop_.windows().set_system_metric(os::kSmSwapButton, 1);
  EXPECT_TRUE(pointer_.primary_button_down());
  // Without a script the user's own buttons count.
  desktop_.monitors().script_pointer({});
  desktop_.input().mouse_button(os::kVkRButton, true);
  EXPECT_TRUE(pointer_.primary_button_down());
  desktop_.input().mouse_button(os::kVkRButton, false);
  EXPECT_FALSE(pointer_.primary_button_down());
}

TEST_F(PointerStateTest, ACursorThatCannotBeReadIsNone) {
  desktop_.monitors().set_cursor_failure(5);
  EXPECT_EQ(pointer_.cursor(), std::nullopt);
}

}  // namespace
}  // namespace qm::platform
