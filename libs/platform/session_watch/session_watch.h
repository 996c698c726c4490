#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "base/platform_error.h"
#include "platform/message_thread/message_thread.h"

namespace qm::os {
class Session;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

inline constexpr const char* kSessionThreadName = "quillmere-session";

enum class SessionEvent : std::uint8_t { kLock = 0, kSignOut = 1, kSystemEnd = 2, kSleep = 3, kResume = 4 };

// Called on the session thread, one event at a time, in message order.
using SessionCallback = std::function<void(SessionEvent)>;

// What each notice means, from the message's parameters; none for the notices that raise nothing.
std::optional<SessionEvent> on_session_change(std::uint64_t wparam);
std::optional<SessionEvent> on_end_session(std::uint64_t wparam, std::int64_t lparam);
std::optional<SessionEvent> on_power_broadcast(std::uint64_t wparam);

// A running watch: its own message thread with a hidden top-level window (message-only windows
// are not told of the session's end), registered for session changes and, where the system
// allows, for sleep and wake. Dropping it unregisters on its thread and stops the thread.
class SessionWatch {
 public:
  SessionWatch(MessageThread thread, os::Session& session, std::optional<std::uint64_t> suspend_resume);
  SessionWatch(SessionWatch&& other) noexcept;
  SessionWatch& operator=(SessionWatch&&) = delete;
  ~SessionWatch();

  const MessageThread& thread() const { return *thread_; }

 private:
  std::optional<MessageThread> thread_;
  os::Session* session_;
  std::optional<std::uint64_t> suspend_resume_;
};

std::expected<SessionWatch, PlatformError> start_session_watch(os::Threads& threads, os::Windows& windows,
                                                               os::Session& session, SessionCallback callback);

// On the session thread: session notices (a failure is the watch's failure), then sleep and
// wake (a failure is logged and the watch goes on without them).
std::expected<std::optional<std::uint64_t>, PlatformError> register_session_notifications(os::Session& session,
                                                                                         std::uint64_t window);
void unregister_session_notifications(os::Session& session, std::uint64_t window,
                                      std::optional<std::uint64_t> suspend_resume);

}  // namespace qm::platform
