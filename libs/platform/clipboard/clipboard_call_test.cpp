#include "platform/clipboard/clipboard_call.h"

#include <atomic>
#include <latch>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"

namespace qm::platform {
namespace {

using std::chrono::milliseconds;

// The bound a caller gives up after, for the tests whose message thread is hung on purpose.
constexpr milliseconds kShortBound{50};
// The program's own bound, for calls the thread is free to answer: whether they are answered
// must not depend on how soon a loaded machine schedules the thread.
constexpr milliseconds kAnswerBound = kClipboardCallBound;

// A message thread that a test can hang inside a job, as a clipboard call stuck in the system
// would hang it.
class ClipboardCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto thread = spawn_message_thread(desktop_.threads(), desktop_.windows(), "quillmere-message-thread", false);
    ASSERT_TRUE(thread);
    thread_.emplace(std::move(*thread));
  }
  void TearDown() override {
    release();
    stop_message_thread(*thread_);
  }
  void hang() {
    ASSERT_TRUE(post_to_message_thread(*thread_, [this] {
      entered_.count_down();
      released_.wait();
    }));
    entered_.wait();
  }
  void release() {
    if (!released_.try_wait()) released_.count_down();
  }
  std::expected<int, PlatformError> call(milliseconds bound, std::atomic<int>* runs = nullptr) {
    return call_on_clipboard_thread<int>(*thread_, gate_, bound, [runs]() -> std::expected<int, PlatformError> {
      if (runs) ++*runs;
      return 7;
    });
  }

  os::Desktop desktop_;
  std::optional<MessageThread> thread_;
  std::shared_ptr<ClipboardCallGate> gate_ = std::make_shared<ClipboardCallGate>();
  std::latch entered_{1};
  std::latch released_{1};
};

TEST_F(ClipboardCallTest, CallAnsweredInTimeGivesTheWorksResult) {
  auto answer = call(kAnswerBound);
  ASSERT_TRUE(answer) << platform_error_text(answer.error());
  EXPECT_EQ(*answer, 7);
}

TEST_F(ClipboardCallTest, CallToAHungMessageThreadGivesUpAfterTheBoundWithOther) {
  hang();
  const auto started = std::chrono::steady_clock::now();
  auto answer = call(kShortBound);
  EXPECT_GE(std::chrono::steady_clock::now() - started, kShortBound);
  ASSERT_FALSE(answer);
  ASSERT_TRUE(std::holds_alternative<PlatformError::Other>(answer.error().kind));
  EXPECT_EQ(platform_error_text(answer.error()), "the clipboard did not answer in time");
}

TEST_F(ClipboardCallTest, JobNotStartedWhenItsCallerGaveUpIsDroppedNeverRunLate) {
  hang();
  std::atomic<int> runs = 0;
  ASSERT_FALSE(call(kShortBound, &runs));
  release();
  ASSERT_TRUE(desktop_.windows().wait_until_idle());
  EXPECT_EQ(runs, 0);
}

TEST_F(ClipboardCallTest, HungMessageThreadDoesNotFreezeEveryClipboardCommand) {
  hang();
  ASSERT_FALSE(call(kShortBound));
  // Once a caller was left waiting, the next ones are told at once instead of queueing behind it.
  std::atomic<int> runs = 0;
  const auto started = std::chrono::steady_clock::now();
  auto next = call(std::chrono::hours(1), &runs);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(next);
  EXPECT_EQ(platform_error_text(next.error()), "the clipboard did not answer in time");
  // When the thread is back, calls are served again.
  release();
  ASSERT_TRUE(desktop_.windows().wait_until_idle());
  auto served = call(kAnswerBound);
  EXPECT_TRUE(served) << platform_error_text(served.error());
  EXPECT_EQ(runs, 0);
}

TEST_F(ClipboardCallTest, CallOnTheMessageThreadRunsInline) {
  auto inner = call_and_wait(*thread_, [this] { return call(milliseconds(0)); });
  ASSERT_TRUE(inner && *inner);
  EXPECT_EQ(**inner, 7);
}

TEST_F(ClipboardCallTest, CallToAStoppedThreadSaysSo) {
  stop_message_thread(*thread_);
  auto answer = call(kShortBound);
  ASSERT_FALSE(answer);
  EXPECT_EQ(platform_error_text(answer.error()), "message thread is stopping");
}

}  // namespace
}  // namespace qm::platform
