#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "base/platform_error.h"
#include "platform/message_thread/message_thread.h"

namespace qm::os {
class Threads;
class WinEvents;
class Windows;
}  // namespace qm::os

namespace qm::platform {

inline constexpr const char* kExplorerWatchThreadName = "explorer-watch";

// What the watch calls of the system.
struct ExplorerWatchSystem {
  os::Threads& threads;
  os::Windows& windows;
  os::WinEvents& win_events;
};

// Watches which window comes to the front, for pasting pictures as files into folder windows:
// a message thread "explorer-watch" of its own holds a foreground hook, and every change reaches
// the handler on that thread with the new window when it is a folder window or the desktop
// (`explorer_window`), else with none. The handler belongs to the watch, not to the process.
// Dropping the watch removes the hook on its thread and ends the thread before it returns, so
// nothing of it runs once its owner let go (the owner drops it before the desktop goes).
class ExplorerWatch {
 public:
  using Handler = std::function<void(std::optional<std::uint64_t> explorer_window)>;

  // Starts the thread, sets the hook, then hands the handler the window in front once, as if it
  // had just come there. Fails when the thread cannot start or the hook cannot be set; nothing
  // of a failed start is left running.
  static std::expected<std::unique_ptr<ExplorerWatch>, PlatformError> start(const ExplorerWatchSystem& system,
                                                                          Handler handler);

  ExplorerWatch(const ExplorerWatch&) = delete;
  ExplorerWatch& operator=(const ExplorerWatch&) = delete;
  ~ExplorerWatch();

  const MessageThread& thread() const { return thread_; }

 private:
  ExplorerWatch(os::WinEvents& win_events, MessageThread thread, std::uint64_t hook)
      : win_events_(win_events), thread_(std::move(thread)), hook_(hook) {}

  os::WinEvents& win_events_;
  MessageThread thread_;
  std::uint64_t hook_ = 0;
};

}  // namespace qm::platform
