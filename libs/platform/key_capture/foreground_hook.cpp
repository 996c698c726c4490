#include "platform/key_capture/foreground_hook.h"

#include <mutex>

#include "os/windows.h"
#include "platform/key_capture/key_capture_hooks.h"

namespace qm::platform {

namespace {

namespace msg = capture_message;
namespace ev = capture_event;

void foreground_breaks_typing(KeyCaptureState& s, std::uint64_t window) {
  const bool hold_ends = s.hold_state != kHoldNone && window != s.hold_window;
  if (hold_ends) s.hold_state = kHoldNone;
  if (s.query_state != kQueryNone && s.query_window != window) {
    s.query_state = kQueryNone;
    s.send_to_worker(msg::Forward{ev::Query{ev::QueryEnded{s.query_id}, 0}});
  }
  s.send_to_worker(msg::ResetTyping{});
  if (hold_ends) s.send_to_worker(msg::Forward{ev::Trigger{ev::TriggerOfferEnded{1, 0, s.hold_confirmation}}});
}

void foreground_during_pick(KeyCaptureHooks& hooks, std::uint64_t window) {
  KeyCaptureState& s = *hooks.state;
  const std::uint32_t process = hooks.windows.get_window_thread_process_id(window).process_id;
  if (process != hooks.own_process_id) return s.send_to_worker(msg::PickForeground{window});
  if (window == s.notice_window || window == s.queue_window) return;
  s.pick_state = kPickNone;
  post_capture_wake(hooks.windows, s);
  s.send_to_worker(msg::Forward{ev::Signal{kSignalPickEnded, 0, 0}});
}

void foreground_during_capture(KeyCaptureHooks& hooks, std::uint64_t window) {
  KeyCaptureState& s = *hooks.state;
  if (window == s.queue_window || window == s.popup_window || s.clicked_tray_area)
    return s.send_to_worker(msg::ForegroundDuringCapture{false});
  s.capturing = false;
  hold_keyboard_while_capturing(hooks.input, s);
  post_capture_wake(hooks.windows, s);
  s.send_to_worker(msg::ForegroundDuringCapture{true});
  s.send_to_worker(msg::KeysLost{});
}

}  // namespace

void capture_foreground_event(KeyCaptureHooks& hooks, std::uint64_t window) {
  KeyCaptureState& s = *hooks.state;
  std::lock_guard lock(s.lock);
  if (s.watch_on) foreground_breaks_typing(s, window);
  if (s.pick_state != kPickNone) return foreground_during_pick(hooks, window);
  if (s.field_state != kFieldNone) {
    if (window == s.field_window) return;
    s.field_state = kFieldNone;
    return s.send_to_worker(msg::Forward{ev::Signal{kSignalFieldLeft, 0, s.field_token}});
  }
  if (s.capturing && window != s.target_window) foreground_during_capture(hooks, window);
}

}  // namespace qm::platform
