#include "platform/session_watch/session_watch.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "base/thread_name.h"
#include "os/simulated/desktop.h"
#include "os/session.h"
#include "os/simulated/simulated_session.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "testing/log_capture.h"

namespace qm::platform {
namespace {

using Events = std::vector<SessionEvent>;

class SessionWatchTest : public ::testing::Test {
 protected:
  std::expected<SessionWatch, PlatformError> start() {
    return start_session_watch(desktop_.threads(), desktop_.windows(), desktop_.session(), [this](SessionEvent event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      threads_.push_back(current_thread_name());
    });
  }
  Events take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

  testing::LogCapture log_;
  os::Desktop desktop_;
  std::mutex mutex_;
  Events events_;
  std::vector<std::string> threads_;
};

TEST_F(SessionWatchTest, EachNoticeRaisesItsEvent) {
  auto watch = start();
  ASSERT_TRUE(watch) << platform_error_text(watch.error());
  os::SimulatedSession& session = desktop_.session();
  struct Case {
    const char* what;
    std::function<void()> act;
    Events want;
  } cases[] = {
      {"lock", [&] { session.lock(); }, {SessionEvent::kLock}},
      {"unlock", [&] { session.unlock(); }, {}},
      {"remote disconnect", [&] { session.disconnect(true); }, {SessionEvent::kLock}},
      {"console disconnect", [&] { session.disconnect(false); }, {SessionEvent::kLock}},
      {"console connect", [&] { session.connect(false); }, {}},
      {"remote connect", [&] { session.connect(true); }, {}},
      {"logon", [&] { session.send_session_change(os::kWtsSessionLogon); }, {}},
      {"sign-out", [&] { session.sign_out(); }, {SessionEvent::kSignOut}},
      {"critical sign-out", [&] { session.sign_out(true); }, {SessionEvent::kSignOut}},
      {"shutdown", [&] { session.shut_down(); }, {SessionEvent::kSystemEnd}},
      {"restart", [&] { session.restart(); }, {SessionEvent::kSystemEnd}},
      {"end cancelled", [&] { session.end_session(false, 0); }, {}},
      {"only this program closes", [&] { session.end_session(true, os::kEndSessionCloseApp); }, {}},
      {"sleep, then wake", [&] { session.sleep(), session.wake(); }, {SessionEvent::kSleep, SessionEvent::kResume}},
      {"resume-suspend alone", [&] { session.send_power_broadcast(os::kPbtApmResumeSuspend); }, {}},
  };
  for (const auto& c : cases) {
    c.act();  // returns once the watch handled the notice
    EXPECT_EQ(take(), c.want) << c.what;
  }
  for (const auto& name : threads_) EXPECT_EQ(name, "quillmere-session");
}

TEST_F(SessionWatchTest, HandlersReadTheWholeParameters) {
  struct Case {
    std::uint32_t message;
    std::uint64_t wparam;
    std::int64_t lparam;
    std::optional<SessionEvent> want;
  } cases[] = {
      {0x02B1, 7, 0, SessionEvent::kLock},
      {0x02B1, 8, 0, std::nullopt},
      {0x02B1, 0x100000007, 0, std::nullopt},  // all 64 bits count
      {0x02B1, 0, 0, std::nullopt},
      {0x0016, 1, 0x80000000, SessionEvent::kSignOut},
      {0x0016, 1, 0xC0000001, SessionEvent::kSignOut},  // logoff wins over close-app
      {0x0016, 0, 0x80000000, std::nullopt},
      {0x0016, 1, 1, std::nullopt},
      {0x0016, 1, 0, SessionEvent::kSystemEnd},
      {0x0016, 1, 0x40000000, SessionEvent::kSystemEnd},  // critical shutdown
      {0x0016, 1, 0x100000000, SessionEvent::kSystemEnd},  // only the low 32 bits are flags
      {0x0218, 4, 0, SessionEvent::kSleep},
      {0x0218, 18, 0, SessionEvent::kResume},
      {0x0218, 7, 0, std::nullopt},
      {0x0218, 0x100000004, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = c.message == 0x02B1   ? on_session_change(c.wparam)
               : c.message == 0x0016 ? on_end_session(c.wparam, c.lparam)
                                     : on_power_broadcast(c.wparam);
    EXPECT_EQ(got, c.want) << std::hex << c.message << " " << c.wparam << " " << c.lparam;
  }
}

TEST_F(SessionWatchTest, WithoutSleepAndWakeTheWatchStillReportsTheSession) {
  desktop_.session().set_suspend_resume_registration_failure(os::kErrorAccessDenied);
  auto watch = start();
  ASSERT_TRUE(watch);
  EXPECT_TRUE(log_.has(spdlog::level::warn, "RegisterSuspendResumeNotification failed: Access is denied. (os error 5)"));
  desktop_.session().sleep();
  desktop_.session().lock();
  desktop_.session().sign_out();
  EXPECT_EQ(take(), (Events{SessionEvent::kLock, SessionEvent::kSignOut}));
}

TEST_F(SessionWatchTest, FailedSessionRegistrationStopsTheThread) {
  desktop_.session().set_session_registration_failure(os::kErrorAccessDenied);
  auto watch = start();
  ASSERT_FALSE(watch);
  EXPECT_EQ(platform_error_text(watch.error()), "WTSRegisterSessionNotification: Win32 error 0x80070005");
  EXPECT_TRUE(desktop_.windows().enum_windows().empty()) << "the session thread and its window are gone";
}

TEST_F(SessionWatchTest, DroppingTheWatchUnregistersAndEndsItsThread) {
  std::optional<SessionWatch> watch;
  {
    auto started = start();
    ASSERT_TRUE(started);
    watch.emplace(std::move(*started));
  }
  const std::uint32_t thread = watch->thread().thread_id();
  EXPECT_EQ(desktop_.session().session_registrations(), 1u);
  EXPECT_EQ(desktop_.session().suspend_resume_registrations(), 1u);
  watch.reset();
  EXPECT_EQ(desktop_.session().session_registrations(), 0u);
  EXPECT_EQ(desktop_.session().suspend_resume_registrations(), 0u);
  EXPECT_TRUE(desktop_.windows().wait_for_thread_exit(thread));
  desktop_.session().lock();
  EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace qm::platform
