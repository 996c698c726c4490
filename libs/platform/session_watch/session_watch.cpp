#include "platform/session_watch/session_watch.h"

#include <memory>

#include "base/expected_macros.h"
#include "base/log.h"
#include "os/session.h"
#include "os/system_errors.h"
#include "os/window_constants.h"

namespace qm::platform {

namespace {

constexpr std::string_view kLogTarget = "quillmere_platform_windows::session_watch";
// The session changes that count as the session being left: console disconnect (2), remote
// disconnect (4) and lock (7).
constexpr std::uint64_t kLockCodes = (1u << os::kWtsConsoleDisconnect) | (1u << os::kWtsRemoteDisconnect) |
                                     (1u << os::kWtsSessionLock);
static_assert(kLockCodes == 0x94);

}  // namespace

std::optional<SessionEvent> on_session_change(std::uint64_t wparam) {
  if (wparam <= 7 && ((kLockCodes >> wparam) & 1)) return SessionEvent::kLock;
  return std::nullopt;
}

std::optional<SessionEvent> on_end_session(std::uint64_t wparam, std::int64_t lparam) {
  if (wparam == 0) return std::nullopt;
  const auto flags = static_cast<std::int32_t>(static_cast<std::uint32_t>(lparam));
  if (flags < 0) return SessionEvent::kSignOut;  // ENDSESSION_LOGOFF is the sign bit
  if (flags & os::kEndSessionCloseApp) return std::nullopt;
  return SessionEvent::kSystemEnd;
}

std::optional<SessionEvent> on_power_broadcast(std::uint64_t wparam) {
  if (wparam == os::kPbtApmSuspend) return SessionEvent::kSleep;
  if (wparam == os::kPbtApmResumeAutomatic) return SessionEvent::kResume;
  return std::nullopt;
}

std::expected<std::optional<std::uint64_t>, PlatformError> register_session_notifications(os::Session& session,
                                                                                         std::uint64_t window) {
  if (auto registered = session.wts_register_session_notification(window, os::kNotifyForThisSession); !registered)
    return std::unexpected(PlatformError::win32("WTSRegisterSessionNotification",
                                                hresult_from_last_error(static_cast<std::int32_t>(registered.error()))));
  auto suspend_resume = session.register_suspend_resume_notification(window, os::kDeviceNotifyWindowHandle);
  if (!suspend_resume) {
    log::get(kLogTarget).warn("RegisterSuspendResumeNotification failed: {}", os::system_error_text(suspend_resume.error()));
    return std::nullopt;
  }
  return *suspend_resume;
}

void unregister_session_notifications(os::Session& session, std::uint64_t window,
                                      std::optional<std::uint64_t> suspend_resume) {
  (void)session.wts_unregister_session_notification(window);
  if (suspend_resume) (void)session.unregister_suspend_resume_notification(*suspend_resume);
}

SessionWatch::SessionWatch(MessageThread thread, os::Session& session, std::optional<std::uint64_t> suspend_resume)
    : thread_(std::move(thread)), session_(&session), suspend_resume_(suspend_resume) {}

SessionWatch::SessionWatch(SessionWatch&& other) noexcept
    : thread_(std::exchange(other.thread_, std::nullopt)),
      session_(other.session_),
      suspend_resume_(other.suspend_resume_) {}

SessionWatch::~SessionWatch() {
  if (!thread_) return;  // moved from
  (void)call_and_wait(*thread_, [&] { unregister_session_notifications(*session_, thread_->hwnd(), suspend_resume_); });
  stop_message_thread(*thread_);
}

std::expected<SessionWatch, PlatformError> start_session_watch(os::Threads& threads, os::Windows& windows,
                                                               os::Session& session, SessionCallback callback) {
  QM_ASSIGN_OR_RETURN(auto thread, spawn_message_thread(threads, windows, kSessionThreadName, true));
  auto shared = std::make_shared<const SessionCallback>(std::move(callback));
  auto raise = [shared](std::optional<SessionEvent> event) {
    if (event) (*shared)(*event);
  };
  add_message_handler(thread, os::kWmWtsSessionChange, [raise](std::uint64_t w, std::int64_t) { raise(on_session_change(w)); });
  add_message_handler(thread, os::kWmEndSession, [raise](std::uint64_t w, std::int64_t l) { raise(on_end_session(w, l)); });
  add_message_handler(thread, os::kWmPowerBroadcast, [raise](std::uint64_t w, std::int64_t) { raise(on_power_broadcast(w)); });
  const std::uint64_t window = thread.hwnd();
  auto registered = call_and_wait(thread, [&] { return register_session_notifications(session, window); });
  if (registered && *registered) return SessionWatch(std::move(thread), session, **registered);
  stop_message_thread(thread);
  return std::unexpected(registered ? std::move(registered->error()) : std::move(registered.error()));
}

}  // namespace qm::platform
