#include "os/simulated/simulated_session.h"

#include <latch>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "os/window_constants.h"

namespace qm::os {
namespace {

struct Notice {
  Hwnd window;
  std::uint32_t message;
  std::uint64_t wparam;
  bool shutting_down;
};

// A thread of the program with a top-level and a message-only window, recording what reaches them.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    EXPECT_TRUE(desktop_.windows().register_class({"Test.Session", 0, [this](Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
      if (m == kWmQueryEndSession || m == kWmEndSession || m == kWmWtsSessionChange || m == kWmPowerBroadcast) {
        std::lock_guard lock(mutex_);
        notices_.push_back({h, m, w, desktop_.session().shutting_down()});
      }
      return desktop_.windows().def_window_proc(h, m, w, l);
    }}));
    std::latch made{1};
    thread_ = std::jthread([&] {
      top_level_ = *desktop_.windows().create_window({0, "Test.Session", "", kWsPopup, 0, 0, 10, 10, 0});
      message_only_ = *desktop_.windows().create_window({0, "Test.Session", "", 0, 0, 0, 0, 0, kHwndMessage});
      thread_id_ = current_thread_id();
      made.count_down();
      Msg msg;
      while (desktop_.windows().get_message(msg, 0, 0, 0) > 0) (void)desktop_.windows().dispatch_message(msg);
    });
    made.wait();
  }
  ~SessionTest() override {
    (void)desktop_.windows().post_thread_message(thread_id_, kWmQuit, 0, 0);
    thread_.join();
  }
  std::vector<Notice> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(notices_, {});
  }

  Desktop desktop_;
  std::mutex mutex_;
  std::vector<Notice> notices_;
  Hwnd top_level_ = 0, message_only_ = 0;
  std::uint32_t thread_id_ = 0;
  std::jthread thread_;
};

TEST_F(SessionTest, TheEndOfTheSessionAsksThenTellsTopLevelWindowsOnly) {
  desktop_.session().sign_out();
  auto got = take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].window, top_level_);
  EXPECT_EQ(got[0].message, kWmQueryEndSession);
  EXPECT_EQ(got[1].message, kWmEndSession);
  EXPECT_EQ(got[1].wparam, 1u);
  EXPECT_TRUE(got[1].shutting_down);
  desktop_.session().end_session(false, 0);
  EXPECT_FALSE(desktop_.session().shutting_down()) << "a cancelled end";
}

TEST_F(SessionTest, ChangesAndPowerGoToRegisteredWindowsOnly) {
  desktop_.session().lock();
  desktop_.session().sleep();
  EXPECT_TRUE(take().empty());
  ASSERT_TRUE(desktop_.session().wts_register_session_notification(message_only_, kNotifyForThisSession));
  auto power = desktop_.session().register_suspend_resume_notification(message_only_, kDeviceNotifyWindowHandle);
  ASSERT_TRUE(power);
  desktop_.session().lock();
  desktop_.session().wake();
  auto got = take();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, kWmWtsSessionChange);
  EXPECT_EQ(got[0].wparam, kWtsSessionLock);
  EXPECT_EQ(got[1].wparam, kPbtApmResumeAutomatic);
  EXPECT_EQ(got[2].wparam, kPbtApmResumeSuspend);
  EXPECT_TRUE(desktop_.session().locked());
  EXPECT_TRUE(desktop_.session().unregister_suspend_resume_notification(*power));
  EXPECT_FALSE(desktop_.session().unregister_suspend_resume_notification(*power));
}

TEST_F(SessionTest, RegistrationsAreRefusedForNoWindowAndWhenTheSystemFails) {
  EXPECT_EQ(desktop_.session().wts_register_session_notification(0x999990, 0).error(), kErrorInvalidWindowHandle);
  desktop_.session().set_session_registration_failure(kErrorAccessDenied);
  EXPECT_EQ(desktop_.session().wts_register_session_notification(top_level_, 0).error(), kErrorAccessDenied);
  desktop_.session().set_suspend_resume_registration_failure(kErrorInvalidParameter);
  EXPECT_EQ(desktop_.session().register_suspend_resume_notification(top_level_, 0).error(), kErrorInvalidParameter);
  EXPECT_EQ(desktop_.session().session_registrations(), 0u);
}

}  // namespace
}  // namespace qm::os
