#include "os/simulated/simulated_session.h"

#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"

namespace qm::os {

namespace {

constexpr std::uint32_t kSessionId = kSignedInSessionId;
// How long the system waits for a program to answer a notice before it moves on.
constexpr auto kAnswerWait = std::chrono::seconds(5);

}  // namespace

SimulatedSession::SimulatedSession(SimulatedWindows& windows) : windows_(windows) {}

std::uint32_t SimulatedSession::session_id() const { return kSessionId; }

std::expected<void, std::uint32_t> SimulatedSession::wts_register_session_notification(Hwnd window, std::uint32_t) {
  if (!windows_.is_window(window)) return std::unexpected(kErrorInvalidWindowHandle);
  std::lock_guard lock(mutex_);
  if (session_failure_) return std::unexpected(*session_failure_);
  session_windows_.insert(window);
  return {};
}

bool SimulatedSession::wts_unregister_session_notification(Hwnd window) {
  std::lock_guard lock(mutex_);
  return session_windows_.erase(window) > 0;
}

std::expected<std::uint64_t, std::uint32_t> SimulatedSession::register_suspend_resume_notification(Hwnd window,
                                                                                                 std::uint32_t) {
  if (!windows_.is_window(window)) return std::unexpected(kErrorInvalidWindowHandle);
  std::lock_guard lock(mutex_);
  if (power_failure_) return std::unexpected(*power_failure_);
  std::uint64_t registration = next_registration_++;
  power_windows_.emplace(registration, window);
  return registration;
}

bool SimulatedSession::unregister_suspend_resume_notification(std::uint64_t registration) {
  std::lock_guard lock(mutex_);
  return power_windows_.erase(registration) > 0;
}

bool SimulatedSession::shutting_down() const {
  std::lock_guard lock(mutex_);
  return shutting_down_;
}

std::set<Hwnd> SimulatedSession::session_recipients() const {
  std::lock_guard lock(mutex_);
  return session_windows_;
}

std::set<Hwnd> SimulatedSession::power_recipients() const {
  std::lock_guard lock(mutex_);
  std::set<Hwnd> out;
  for (const auto& [registration, window] : power_windows_) out.insert(window);
  return out;
}

// Outside the lock: a recipient may register or unregister while it handles the notice. A
// registration of a window that died goes with it.
void SimulatedSession::deliver(const std::set<Hwnd>& windows, std::uint32_t message, std::uint64_t wparam,
                               std::int64_t lparam) {
  for (Hwnd window : windows) {
    if (windows_.is_window(window)) {
      (void)windows_.system_send(window, message, wparam, lparam, kAnswerWait);
      continue;
    }
    std::lock_guard lock(mutex_);
    session_windows_.erase(window);
    std::erase_if(power_windows_, [&](const auto& entry) { return entry.second == window; });
  }
}

void SimulatedSession::send_session_change(std::uint32_t code) {
  deliver(session_recipients(), kWmWtsSessionChange, code, kSessionId);
}

void SimulatedSession::send_power_broadcast(std::uint32_t event) {
  deliver(power_recipients(), kWmPowerBroadcast, event, 0);
}

void SimulatedSession::end_session(bool ending, std::uint32_t flags) {
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = ending;
  }
  auto top_level = windows_.enum_windows();
  std::set<Hwnd> recipients(top_level.begin(), top_level.end());
  deliver(recipients, kWmQueryEndSession, 0, flags);
  deliver(recipients, kWmEndSession, ending ? 1 : 0, flags);
  if (!ending) {
    std::lock_guard lock(mutex_);
    shutting_down_ = false;
  }
}

void SimulatedSession::lock() {
  {
    std::lock_guard guard(mutex_);
    locked_ = true;
  }
  send_session_change(kWtsSessionLock);
}

void SimulatedSession::unlock() {
  {
    std::lock_guard guard(mutex_);
    locked_ = false;
  }
  send_session_change(kWtsSessionUnlock);
}

void SimulatedSession::disconnect(bool remote) { send_session_change(remote ? kWtsRemoteDisconnect : kWtsConsoleDisconnect); }
void SimulatedSession::connect(bool remote) { send_session_change(remote ? kWtsRemoteConnect : kWtsConsoleConnect); }

void SimulatedSession::sign_out(bool critical) {
  end_session(true, kEndSessionLogoff | (critical ? kEndSessionCritical : 0));
}

void SimulatedSession::shut_down() { end_session(true, 0); }
void SimulatedSession::restart() { end_session(true, 0); }
void SimulatedSession::sleep() { send_power_broadcast(kPbtApmSuspend); }

void SimulatedSession::wake() {
  send_power_broadcast(kPbtApmResumeAutomatic);
  send_power_broadcast(kPbtApmResumeSuspend);
}

void SimulatedSession::set_session_registration_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  session_failure_ = error;
}

void SimulatedSession::set_suspend_resume_registration_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  power_failure_ = error;
}

std::size_t SimulatedSession::session_registrations() const {
  std::lock_guard lock(mutex_);
  return session_windows_.size();
}

std::size_t SimulatedSession::suspend_resume_registrations() const {
  std::lock_guard lock(mutex_);
  return power_windows_.size();
}

bool SimulatedSession::locked() const {
  std::lock_guard lock(mutex_);
  return locked_;
}

}  // namespace qm::os
