#include "platform/key_capture/field_pick_timer.h"

#include <algorithm>
#include <mutex>

#include "os/windows.h"
#include "platform/key_capture/key_capture_hooks.h"
#include "platform/message_thread/message_thread.h"

namespace qm::platform {

void on_field_pick_timer(KeyCaptureHooks& hooks, const MessageThread& hook_thread) {
  KeyCaptureState& s = *hooks.state;
  std::lock_guard lock(s.lock);
  if (s.pick_state == kPickNone) {
    (void)kill_message_timer(hook_thread, kPickTimerId);
    return;
  }
  const std::uint32_t now = hooks.windows.get_tick_count();
  const auto left = static_cast<std::int32_t>(s.pick_deadline - now);
  if (left > 0) {
    (void)set_message_timer(hook_thread, kPickTimerId, static_cast<std::uint32_t>(std::max(left, 1)));
    return;
  }
  s.pick_state = kPickNone;
  (void)kill_message_timer(hook_thread, kPickTimerId);
  post_capture_wake(hooks.windows, s);
  s.send_to_worker(capture_message::Forward{capture_event::Signal{kSignalPickEnded, 1, 0}});
}

}  // namespace qm::platform
