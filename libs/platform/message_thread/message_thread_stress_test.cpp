#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/message_thread/message_thread.h"

namespace qm::platform {
namespace {

constexpr int kPosters = 8;
constexpr int kJobsEach = 10'000;
constexpr int kJobs = kPosters * kJobsEach;

enum class Outcome : int { kNone, kRan, kRefused, kDropped, kWrong };

// Eight threads post and call (every other job is a call) while a ninth stops the thread once
// a number of jobs drawn at random has run. Whatever the moment: each post and each call returns
// exactly once; what was accepted ran exactly once, what was refused never; the stop drops
// nothing it accepted; no job runs after the stop returned.
TEST(MessageThreadStress, PostsAndCallsRacingWithAStopAreAnsweredOnceAndNeverRunLate) {
  std::mt19937 random(20261215);  // fixed: the same moments on every run
  std::uniform_int_distribution<int> moment(0, kJobs);
  for (int round = 0; round < 3; ++round) {
    const int stop_after = moment(random);
    SCOPED_TRACE(::testing::Message() << "stop after " << stop_after << " jobs ran");
    os::Desktop desktop;
    auto spawned = spawn_message_thread(desktop.threads(), desktop.windows(), "quillmere-message-thread", false);
    ASSERT_TRUE(spawned);
    MessageThread thread = std::move(*spawned);

    std::vector<std::atomic<int>> runs(kJobs), returns(kJobs);
    std::vector<Outcome> outcomes(kJobs, Outcome::kNone);
    std::atomic<int> ran{0}, ran_after_stop{0}, posters_done{0};
    std::atomic<bool> stop_returned{false};
    auto body = [&](int job) {
      ++runs[job];
      ++ran;
      if (stop_returned) ++ran_after_stop;
    };

    std::vector<std::jthread> posters;
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < kJobsEach; ++i) {
          const int job = p * kJobsEach + i;
          std::optional<PlatformError> error;
          if (i % 2 == 0) {
            auto posted = post_to_message_thread(thread, [&body, job] { body(job); });
            if (!posted) error = posted.error();
          } else {
            auto called = call_and_wait(thread, [&body, job] {
              body(job);
              return job;
            });
            if (!called) error = called.error();
            else if (*called != job) error = PlatformError::other("wrong answer");
          }
          ++returns[job];
          if (!error) outcomes[job] = Outcome::kRan;
          else if (platform_error_text(*error) == "message thread is stopping") outcomes[job] = Outcome::kRefused;
          else if (platform_error_text(*error) == "message thread stopped before completing the call") outcomes[job] = Outcome::kDropped;
          else outcomes[job] = Outcome::kWrong;
        }
        ++posters_done;
      });
    }
    std::jthread stopper([&] {
      while (ran.load() < stop_after && posters_done.load() < kPosters) std::this_thread::yield();
      stop_message_thread(thread);
      stop_returned = true;
    });
    posters.clear();
    stopper.join();

    EXPECT_EQ(ran_after_stop, 0);
    int accepted = 0, refused = 0, wrong = 0;
    for (int job = 0; job < kJobs; ++job) {
      ASSERT_EQ(returns[job], 1) << "job " << job;
      switch (outcomes[job]) {
        case Outcome::kRan:
          ++accepted;
          ASSERT_EQ(runs[job], 1) << "job " << job;
          break;
        case Outcome::kRefused:
          ++refused;
          ASSERT_EQ(runs[job], 0) << "job " << job;
          break;
        default:
          ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "a normal stop drops nothing it accepted";
    EXPECT_EQ(accepted + refused, kJobs);
    EXPECT_EQ(ran, accepted);
  }
}

}  // namespace
}  // namespace qm::platform
