#pragma once

#include <cstdint>

namespace qm::os {
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// Brings a window to the front: a minimised one is restored first; when the system refuses the
// foreground, this thread's input is attached to the foreground window's thread and the window's
// own for the second attempt, and detached again. True when the window is the foreground window
// afterwards; false at once for a handle that is no window.
bool force_foreground(os::Windows& windows, const os::Threads& threads, std::uint64_t window);
// IsIconic: the window's style holds WS_MINIMIZE.
bool window_minimised(const os::Windows& windows, std::uint64_t window);

}  // namespace qm::platform
