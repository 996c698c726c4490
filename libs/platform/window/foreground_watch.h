#pragma once

#include <cstdint>

namespace qm::os {
class WinEvents;
class Windows;
}  // namespace qm::os

namespace qm::platform {

class MessageThread;

// Hooks foreground changes on `thread`, which owns the hook from then on: every change reaches
// the callback of the foreground slot (set_foreground_callback) with the new foreground window
// when it is an Explorer window or the desktop, else with none. Answers the hook, 0 when it
// could not be installed (or the thread is gone): the caller has no watch then.
std::uint64_t install_foreground_hook(const MessageThread& thread, os::WinEvents& events, const os::Windows& windows);

}  // namespace qm::platform
