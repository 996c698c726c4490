#pragma once

#include <memory>

#include "platform/clipboard/clipboard_listener_state.h"
#include "platform/message_thread/message_thread.h"

namespace qm::platform {

// The debounce timer on the message window: a burst of changes is read once, this long after
// the last notification.
inline constexpr std::uint64_t kDebounceTimerId = 1;
inline constexpr std::uint32_t kDebounceMs = 120;

// On the message thread, for each WM_CLIPBOARDUPDATE: notes what changed and (re)starts the timer.
void on_clipboard_update(ClipboardListenerState& state);

// On the message thread, when the timer fires: reads the clipboard once and hands the result on.
void on_clipboard_debounce_timer(ClipboardListenerState& state);

// The WM_TIMER handler: runs the debounce read for the debounce timer's id while the state
// lives; any other timer, or a state already gone, is left alone. The state is held for the one
// call only, so the handler never keeps the listener alive.
void on_clipboard_timer(const std::weak_ptr<ClipboardListenerState>& state, std::uint64_t timer_id);

// The two handlers on the message thread, each holding the state weakly for one call at a time:
// WM_CLIPBOARDUPDATE, and WM_TIMER with the debounce timer's id (others are left alone).
void add_clipboard_handlers(const MessageThread& thread, const std::shared_ptr<ClipboardListenerState>& state);

}  // namespace qm::platform
