#include "platform/key_capture/mouse_hook.h"

#include <mutex>

#include "base/log.h"
#include "os/input.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/key_capture/key_capture_hooks.h"

namespace qm::platform {

namespace {

namespace msg = capture_message;
namespace ev = capture_event;

constexpr std::uint32_t kWmXButtonDown = 0x020B;

log::Logger& mouse_hook_log() { return log::get(kKeyCaptureLogTarget); }

bool mouse_hook_wanted(const KeyCaptureState& s) { return s.capturing || s.pick_state != kPickNone || s.watch_on; }

// In 64 bits: the tray reports any 32-bit rectangle, and a distance across it does not fit in 32.
bool inside(const TrayArea& area, os::Point p) {
  const auto dx = std::int64_t{p.x} - area.x;
  const auto dy = std::int64_t{p.y} - area.y;
  return area.valid && dx >= 0 && dy >= 0 && dx < area.width && dy < area.height;
}

// The click breaks what the typing watch followed: the typed text, a hold and a query.
void click_breaks_typing(KeyCaptureState& s) {
  const std::uint32_t held = std::exchange(s.hold_state, kHoldNone);
  if (s.query_state != kQueryNone) {
    s.query_state = kQueryNone;
    s.send_to_worker(msg::Forward{ev::Query{ev::QueryEnded{s.query_id}, 0}});
  }
  s.send_to_worker(msg::ResetTyping{});
  s.send_to_worker(msg::TypingInterrupted{});
  if (held != kHoldNone) s.send_to_worker(msg::Forward{ev::Trigger{ev::TriggerOfferEnded{1, 0, s.hold_confirmation}}});
}

void click_during_pick(KeyCaptureHooks& hooks, std::uint64_t message, const os::MsLlHookStruct& e) {
  KeyCaptureState& s = *hooks.state;
  const os::Hwnd root = hooks.windows.get_ancestor(hooks.windows.window_from_point(e.pt), os::kGaRoot);
  const std::uint32_t process = hooks.windows.get_window_thread_process_id(root).process_id;
  if (static_cast<std::int32_t>(e.time - s.pick_deadline) >= 0) {
    s.pick_state = kPickNone;
    post_capture_wake(hooks.windows, s);
    s.send_to_worker(msg::Forward{ev::Signal{kSignalPickEnded, 1, 0}});
    return;
  }
  const std::uint64_t primary = s.pick_primary_left ? os::kWmLButtonDown : os::kWmRButtonDown;
  if (root == 0 || process == hooks.own_process_id || message != primary || s.pick_state != kPickRunning) return;
  s.pick_state = kPickTaken;
  s.send_to_worker(msg::PickClick{e.pt.x, e.pt.y, root});
}

bool click_keeps_capture(KeyCaptureHooks& hooks, std::uint64_t message, const os::MsLlHookStruct& e) {
  KeyCaptureState& s = *hooks.state;
  s.clicked_tray_area = false;
  const auto popup = hooks.windows.get_window_rect(s.popup_window);
  if (popup && popup->contains(e.pt)) return true;
  if (s.queue_window != 0 && hooks.windows.is_window_visible(s.queue_window)) {
    const auto queue = hooks.windows.get_window_rect(s.queue_window);
    if (queue && queue->contains(e.pt)) return true;
  }
  if (message == os::kWmLButtonDown && inside(s.tray_area, e.pt)) {
    s.clicked_tray_area = true;
    return true;
  }
  // An on-screen keyboard: a window that never takes the foreground, of another program.
  const os::Hwnd root = hooks.windows.get_ancestor(hooks.windows.window_from_point(e.pt), os::kGaRoot);
  if (root == 0) return false;
  const auto ex_style = hooks.windows.get_window_long(root, os::kGwlExStyle);
  const std::uint32_t process = hooks.windows.get_window_thread_process_id(root).process_id;
  const std::uint32_t target = hooks.windows.get_window_thread_process_id(s.target_window).process_id;
  return ex_style && (*ex_style & os::kWsExNoActivate) != 0 && process != target;
}

void click_during_capture(KeyCaptureHooks& hooks, std::uint64_t message, const os::MsLlHookStruct& e) {
  KeyCaptureState& s = *hooks.state;
  const bool visible = hooks.windows.is_window_visible(s.popup_window);
  const auto popup = hooks.windows.get_window_rect(s.popup_window);
  const bool has_area = popup && popup->width() > 0 && popup->height() > 0;
  if (visible && has_area && click_keeps_capture(hooks, message, e)) return;
  s.capturing = false;
  hold_keyboard_while_capturing(hooks.input, s);
  post_capture_wake(hooks.windows, s);
  s.send_to_worker(msg::EndedAtClick{visible});
  if (visible) s.send_to_worker(msg::KeysLost{});
}

}  // namespace

void update_mouse_hook(KeyCaptureHooks& hooks) {
  bool wanted = false;
  {
    std::lock_guard lock(hooks.state->lock);
    wanted = mouse_hook_wanted(*hooks.state);
  }
  // Only this thread installs or removes the mouse hook, so the decision holds after the lock.
  if (!wanted) return remove_mouse_hook(hooks);
  if (hooks.mouse_hook != 0) return;
  os::LowLevelMouseProc proc = [self = hooks.shared_from_this()](int code, std::uint64_t message,
                                                                  const os::MsLlHookStruct& event) {
    return capture_mouse_proc(*self, code, message, event);
  };
  auto hook = hooks.input.set_windows_hook_ex(os::kWhMouseLl, std::move(proc), 0, 0);
  if (!hook) {
    mouse_hook_log().warn("mouse hook not installed; a click elsewhere waits for a key: {}",
                          os::system_error_text(hook.error()));
    return;
  }
  hooks.mouse_hook = *hook;
}

void remove_mouse_hook(KeyCaptureHooks& hooks) {
  const std::uint64_t hook = std::exchange(hooks.mouse_hook, 0);
  if (hook == 0) return;
  if (auto removed = hooks.input.unhook_windows_hook_ex(hook); !removed)
    mouse_hook_log().warn("removing the mouse hook failed: {}", os::system_error_text(removed.error()));
}

std::int64_t capture_mouse_proc(KeyCaptureHooks& hooks, int code, std::uint64_t message,
                                const os::MsLlHookStruct& event) {
  const bool press = message == os::kWmLButtonDown || message == os::kWmRButtonDown ||
                     message == os::kWmMButtonDown || message == kWmXButtonDown;
  if (code < 0 || !press) return hooks.input.call_next_hook_ex(0, code, message);
  KeyCaptureState& s = *hooks.state;
  {
    std::unique_lock lock(s.lock, std::try_to_lock);
    if (!lock.owns_lock()) return hooks.input.call_next_hook_ex(0, code, message);
    if (s.watch_on) click_breaks_typing(s);
    if (s.pick_state != kPickNone)
      click_during_pick(hooks, message, event);
    else if (s.capturing)
      click_during_capture(hooks, message, event);
  }
  return hooks.input.call_next_hook_ex(0, code, message);
}

}  // namespace qm::platform
