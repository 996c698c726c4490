#pragma once

#include <cstdint>

namespace qm::os {
struct MsLlHookStruct;
}

namespace qm::platform {

struct KeyCaptureHooks;

// Run on the hook thread only (the wake message, the start of a popup capture or a pick): the
// mouse hook exists exactly while the popup captures, a pick runs or the typing watch is on.
void update_mouse_hook(KeyCaptureHooks& hooks);

// Removes the mouse hook, if any; on the hook thread, at stop.
void remove_mouse_hook(KeyCaptureHooks& hooks);

// The low-level mouse hook: button presses break typed text, drive the field pick and end the
// popup capture. Every event is passed on; a busy state lock passes it unexamined.
std::int64_t capture_mouse_proc(KeyCaptureHooks& hooks, int code, std::uint64_t message,
                                const os::MsLlHookStruct& event);

}  // namespace qm::platform
