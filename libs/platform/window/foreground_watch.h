#pragma once

#include <cstdint>
#include <functional>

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

// Hooks foreground changes on `thread` for a watcher of its own: each window that comes to the
// front reaches `changed` with its handle, on that thread. Answers the hook, 0 when it could not
// be installed.
std::uint64_t watch_foreground_changes(const MessageThread& thread, os::WinEvents& events,
                                       std::function<void(std::uint64_t window)> changed);
// Removes a hook either of the above installed, on its thread; nothing for 0 or a thread gone.
void remove_foreground_hook(const MessageThread& thread, os::WinEvents& events, std::uint64_t hook);

}  // namespace qm::platform
