#include "platform/clipboard/clipboard_listener.h"

#include "os/clipboard.h"
#include "os/desktop_clock.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/clipboard/clipboard_log.h"
#include "platform/clipboard/clipboard_reading.h"

namespace qm::platform {

namespace {

template <typename Handler>
void call_out(std::mutex& mutex, const Handler& slot, auto&& argument) {
  Handler handler;
  {
    std::lock_guard lock(mutex);
    handler = slot;
  }
  if (handler) handler(std::forward<decltype(argument)>(argument));
}

void report_no_snapshot(ClipboardListenerState& state) {
  call_out(state.no_snapshot_mutex, state.no_snapshot_handler, state.system.clipboard.count_clipboard_formats() == 0);
}

}  // namespace

void on_clipboard_update(ClipboardListenerState& state) {
  if (!state.listening) return;
  const ClipboardSystem& system = state.system;
  const MonotonicInstant now = system.clock.steady_now();
  const std::uint32_t sequence = system.clipboard.get_clipboard_sequence_number();
  if (sequence == state.last_seen_sequence) return;
  state.last_seen_sequence = sequence;
  MonotonicInstant change_time = now;
  {
    std::lock_guard lock(state.change_mutex);
    if (state.pending_change_time) change_time = *state.pending_change_time;
    state.pending_change_time.reset();
  }
  const std::uint64_t owner = system.clipboard.get_clipboard_owner().value_or(0);
  const std::uint64_t foreground = system.windows.get_foreground_window();
  {
    std::lock_guard lock(state.pending_mutex);
    state.pending_read = {change_time, owner, foreground, sequence};
  }
  auto thread = state.message_thread.lock();
  if (!thread) return;
  auto timer = set_message_timer(*thread, kDebounceTimerId, kDebounceMs);
  if (timer) return;
  clipboard_logger().warn("clipboard debounce timer could not be started: {}", platform_error_text(timer.error()));
  on_clipboard_debounce_timer(state);
}

void on_clipboard_debounce_timer(ClipboardListenerState& state) {
  if (auto thread = state.message_thread.lock()) (void)kill_message_timer(*thread, kDebounceTimerId);
  if (!state.listening) return;
  PendingRead pending;
  {
    std::lock_guard lock(state.pending_mutex);
    pending = state.pending_read;
  }
  const ClipboardSystem& system = state.system;
  const MonotonicInstant read_start = system.clock.steady_now();
  auto read = read_clipboard(state, pending.owner, pending.foreground, pending.sequence,
                             pending.change_time.value_or(read_start));
  // A read the stop cut short tells nobody of an empty clipboard.
  if (read && !*read && state.stopping) return;
  if (!read) {
    clipboard_logger().warn("clipboard could not be read after retries (sequence {}): {}", pending.sequence,
                            platform_error_text(read.error()));
    report_no_snapshot(state);
  } else if (*read) {
    call_out(state.snapshot_mutex, state.snapshot_handler, std::move(**read));
  } else {
    report_no_snapshot(state);
  }
  // A change during the read: its notification, queued behind this one, dates from the read's start.
  if (system.clipboard.get_clipboard_sequence_number() != state.last_seen_sequence) {
    std::lock_guard lock(state.change_mutex);
    state.pending_change_time = read_start;
  }
}

void on_clipboard_timer(const std::weak_ptr<ClipboardListenerState>& state, std::uint64_t timer_id) {
  if (timer_id != kDebounceTimerId) return;
  if (auto s = state.lock()) on_clipboard_debounce_timer(*s);
}

void add_clipboard_handlers(const MessageThread& thread, const std::shared_ptr<ClipboardListenerState>& state) {
  std::weak_ptr<ClipboardListenerState> weak = state;
  add_message_handler(thread, os::kWmClipboardUpdate, [weak](std::uint64_t, std::int64_t) {
    if (auto s = weak.lock()) on_clipboard_update(*s);
  });
  add_message_handler(thread, os::kWmTimer, [weak](std::uint64_t timer, std::int64_t) { on_clipboard_timer(weak, timer); });
}

}  // namespace qm::platform
