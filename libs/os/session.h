#pragma once

#include <cstdint>
#include <expected>

#include "os/geometry.h"

namespace qm::os {

// WTSRegisterSessionNotification.
inline constexpr std::uint32_t kNotifyForThisSession = 0;
// RegisterSuspendResumeNotification: the recipient is a window.
inline constexpr std::uint32_t kDeviceNotifyWindowHandle = 0;

// WM_WTSSESSION_CHANGE's wparam.
inline constexpr std::uint32_t kWtsConsoleConnect = 1;
inline constexpr std::uint32_t kWtsConsoleDisconnect = 2;
inline constexpr std::uint32_t kWtsRemoteConnect = 3;
inline constexpr std::uint32_t kWtsRemoteDisconnect = 4;
inline constexpr std::uint32_t kWtsSessionLogon = 5;
inline constexpr std::uint32_t kWtsSessionLogoff = 6;
inline constexpr std::uint32_t kWtsSessionLock = 7;
inline constexpr std::uint32_t kWtsSessionUnlock = 8;

// WM_POWERBROADCAST's wparam.
inline constexpr std::uint32_t kPbtApmSuspend = 4;
inline constexpr std::uint32_t kPbtApmResumeSuspend = 7;
inline constexpr std::uint32_t kPbtApmResumeAutomatic = 18;

// WM_QUERYENDSESSION's and WM_ENDSESSION's lparam.
inline constexpr std::uint32_t kEndSessionCloseApp = 0x00000001;
inline constexpr std::uint32_t kEndSessionCritical = 0x40000000;
inline constexpr std::uint32_t kEndSessionLogoff = 0x80000000;

// The signed-in session: its id, who is told of its changes and of sleep and wake, and whether
// the system is shutting down.
class Session {
 public:
  virtual ~Session() = default;
  virtual std::uint32_t session_id() const = 0;
  // The window (of the calling process) receives WM_WTSSESSION_CHANGE from now on.
  virtual std::expected<void, std::uint32_t> wts_register_session_notification(Hwnd window, std::uint32_t flags) = 0;
  virtual bool wts_unregister_session_notification(Hwnd window) = 0;
  // The window receives WM_POWERBROADCAST for sleep and wake; answers the registration.
  virtual std::expected<std::uint64_t, std::uint32_t> register_suspend_resume_notification(Hwnd window,
                                                                                         std::uint32_t flags) = 0;
  virtual bool unregister_suspend_resume_notification(std::uint64_t registration) = 0;
  // GetSystemMetrics(SM_SHUTTINGDOWN).
  virtual bool shutting_down() const = 0;
};

}  // namespace qm::os
