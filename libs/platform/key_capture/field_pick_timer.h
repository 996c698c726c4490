#pragma once

namespace qm::platform {

class MessageThread;
struct KeyCaptureHooks;

// The pick timer (kPickTimerId) fired on the hook thread: a pick still running before its
// deadline re-arms the timer for the time left; at or after it the pick ends (Signal 7, flag 1).
void on_field_pick_timer(KeyCaptureHooks& hooks, const MessageThread& hook_thread);

}  // namespace qm::platform
