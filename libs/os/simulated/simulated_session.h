#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "os/session.h"

namespace qm::os {

class SimulatedWindows;

// The session of the simulated desktop. Each notice is delivered the way the system delivers
// it, and the call returns once every recipient has handled it (or after the system's wait for
// a program that does not answer):
// - session changes go to the windows registered for them;
// - sleep and wake go to the windows registered for suspend and resume (only those, as on a
//   system with modern standby);
// - the end of the session asks every top-level window of the program (never a message-only
//   one) with WM_QUERYENDSESSION, then tells it with WM_ENDSESSION.
class SimulatedSession final : public Session {
 public:
  explicit SimulatedSession(SimulatedWindows& windows);

  std::uint32_t session_id() const override;
  std::expected<void, std::uint32_t> wts_register_session_notification(Hwnd window, std::uint32_t flags) override;
  bool wts_unregister_session_notification(Hwnd window) override;
  std::expected<std::uint64_t, std::uint32_t> register_suspend_resume_notification(Hwnd window,
                                                                                 std::uint32_t flags) override;
  bool unregister_suspend_resume_notification(std::uint64_t registration) override;
  bool shutting_down() const override;

  // The user and the system.
  void lock();
  void unlock();
  void disconnect(bool remote);
  void connect(bool remote);
  void sign_out(bool critical = false);
  void shut_down();
  void restart();
  void sleep();
  // Waking by itself, then the user's return: resume-automatic, then resume-suspend.
  void wake();
  // Raw notices, for what the named ones above do not cover.
  void send_session_change(std::uint32_t code);
  void send_power_broadcast(std::uint32_t event);
  // WM_QUERYENDSESSION then WM_ENDSESSION with `ending` as its wparam; `flags` as both lparams.
  void end_session(bool ending, std::uint32_t flags);

  // Makes the registrations fail with `error` until cleared.
  void set_session_registration_failure(std::optional<std::uint32_t> error);
  void set_suspend_resume_registration_failure(std::optional<std::uint32_t> error);
  std::size_t session_registrations() const;
  std::size_t suspend_resume_registrations() const;
  bool locked() const;

 private:
  void deliver(const std::set<Hwnd>& windows, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam);
  std::set<Hwnd> session_recipients() const;
  std::set<Hwnd> power_recipients() const;

  SimulatedWindows& windows_;
  mutable std::mutex mutex_;
  std::set<Hwnd> session_windows_;
  std::map<std::uint64_t, Hwnd> power_windows_;
  std::uint64_t next_registration_ = 0x5001;
  std::optional<std::uint32_t> session_failure_;
  std::optional<std::uint32_t> power_failure_;
  bool locked_ = false;
  bool shutting_down_ = false;
};

}  // namespace qm::os
