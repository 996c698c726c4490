#pragma once

#include <cstdint>

namespace qm::os {
struct KbdLlHookStruct;
}

namespace qm::platform {

struct KeyCaptureHooks;

// The low-level keyboard hook of key capture: decides for every key event of the desktop whether
// it passes to the program in front or is taken, and tells the worker. It only ever tries the
// state lock (a busy lock passes the event unexamined) and, in the empty state, does nothing but
// pass the event on. Answers 1 for a taken event, else the rest of the chain's answer.
std::int64_t capture_keyboard_proc(KeyCaptureHooks& hooks, int code, std::uint64_t message,
                                   const os::KbdLlHookStruct& event);

}  // namespace qm::platform
