#include "platform/key_capture/field_pick_timer.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/key_capture/key_capture_hooks.h"
#include "platform/message_thread/message_thread.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kTimerMessage = 0x0113;

// A pick timer that fires before the deadline (a pick begun again, a timer the system ran early)
// arms itself for exactly the time left, and the pick ends when that runs out.
TEST(FieldPickTimer, ATimerThatFiresEarlyReArmsItselfForTheTimeLeft) {
  testing::TempEnv env;
  os::Desktop desktop;
  auto thread = spawn_message_thread(desktop.threads(), desktop.windows(), "pick-timer-test", false);
  ASSERT_TRUE(thread);
  auto state = std::make_shared<KeyCaptureState>();
  auto [sender, receiver] = make_capture_channel();
  state->worker_sender = std::move(sender);
  state->capture_window = thread->hwnd();
  state->pick_state = kPickRunning;
  state->pick_deadline = desktop.windows().get_tick_count() + 500;
  auto hooks = std::make_shared<KeyCaptureHooks>(desktop.windows(), desktop.input(),
                                                 desktop.threads().current_process_id(), state);
  add_message_handler(*thread, kTimerMessage, [&](std::uint64_t id, std::int64_t) {
    if (id == kPickTimerId) on_field_pick_timer(*hooks, *thread);
  });
  ASSERT_TRUE(call_and_wait(*thread, [&] { on_field_pick_timer(*hooks, *thread); }));
  desktop.clock().advance(std::chrono::milliseconds(499));
  ASSERT_TRUE(desktop.windows().wait_until_idle());
  {
    std::lock_guard lock(state->lock);
    EXPECT_EQ(state->pick_state, kPickRunning);
  }
  desktop.clock().advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(desktop.windows().wait_until_idle());
  auto message = receiver.receive();
  ASSERT_TRUE(message);
  const auto* forward = std::get_if<capture_message::Forward>(&*message);
  ASSERT_TRUE(forward);
  EXPECT_EQ(std::get<capture_event::Signal>(forward->event), (capture_event::Signal{kSignalPickEnded, 1, 0}));
  {
    std::lock_guard lock(state->lock);
    EXPECT_EQ(state->pick_state, kPickNone);
    state->worker_sender.reset();
  }
  stop_message_thread(*thread);
}

}  // namespace
}  // namespace qm::platform
