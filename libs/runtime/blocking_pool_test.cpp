#include "runtime/blocking_pool.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "base/thread_name.h"

namespace qm::runtime {
namespace {

using namespace std::chrono_literals;

// Counts how many of its copies were destroyed, to see which jobs died unrun.
struct Tracker {
  std::shared_ptr<std::atomic<int>> destroyed = std::make_shared<std::atomic<int>>(0);
  struct Token {
    std::shared_ptr<std::atomic<int>> destroyed;
    Token(const Token&) = delete;
    Token(Token&& other) noexcept : destroyed(std::move(other.destroyed)) {}
    explicit Token(std::shared_ptr<std::atomic<int>> d) : destroyed(std::move(d)) {}
    ~Token() { if (destroyed) ++*destroyed; }
  };
  Token token() const { return Token(destroyed); }
};

TEST(BlockingPool, JobsThatWaitOnEachOtherEachGetAThread) {
  // Four jobs that only finish together: a pool that made them queue behind each other would hang.
  BlockingPool pool("quillmere-blocking", 8, 10s);
  constexpr int kJobs = 4;
  std::latch all_running(kJobs);
  std::latch done(kJobs);
  for (int i = 0; i < kJobs; ++i)
    ASSERT_TRUE(pool.submit([&] {
      all_running.arrive_and_wait();
      done.count_down();
    }));
  // Bounded against a hang; the jobs need microseconds.
  for (int i = 0; i < 60000 && !done.try_wait(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(done.try_wait());
}

TEST(BlockingPool, ThreadsCarryThePoolName) {
  BlockingPool pool("quillmere-blocking", 2, 10s);
  std::string name;
  std::latch ran(1);
  pool.submit([&] {
    name = current_thread_name();
    ran.count_down();
  });
  ran.wait();
  EXPECT_EQ(name, "quillmere-blocking");
}

TEST(BlockingPool, NeverGrowsBeyondItsLimit) {
  BlockingPool pool("quillmere-blocking", 2, 10s);
  std::atomic<int> running{0}, most{0};
  std::atomic<bool> release{false};
  for (int i = 0; i < 6; ++i)
    pool.submit([&] {
      int now = ++running;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {}
      while (!release.load()) std::this_thread::yield();
      --running;
    });
  EXPECT_LE(pool.thread_count(), 2u);
  release = true;
  pool.shutdown();
  EXPECT_LE(most.load(), 2);
}

TEST(BlockingPool, IdleThreadsRetire) {
  BlockingPool pool("quillmere-blocking", 4, 1ms);
  std::latch ran(1);
  pool.submit([&] { ran.count_down(); });
  ran.wait();
  for (int i = 0; i < 5000 && pool.thread_count() > 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(pool.thread_count(), 0u);
  // A pool whose threads all retired still serves.
  std::latch again(1);
  ASSERT_TRUE(pool.submit([&] { again.count_down(); }));
  again.wait();
}

TEST(BlockingPool, ShutdownFinishesRunningJobsAndDestroysQueuedOnesUnrun) {
  BlockingPool pool("quillmere-blocking", 1, 10s);
  Tracker tracker;
  std::atomic<bool> release{false}, first_done{false}, second_ran{false};
  std::latch first_running(1);
  pool.submit([&] {
    first_running.count_down();
    while (!release.load()) std::this_thread::yield();
    first_done = true;
  });
  first_running.wait();
  pool.submit([&, token = tracker.token()] { second_ran = true; });

  std::thread stopper([&] { pool.shutdown(); });
  while (pool.submit([] {})) std::this_thread::yield();  // refused once shutdown has begun
  release = true;
  stopper.join();

  EXPECT_TRUE(first_done.load());
  EXPECT_FALSE(second_ran.load());
  EXPECT_EQ(tracker.destroyed->load(), 1);
}

TEST(BlockingPool, RefusedJobIsDestroyed) {
  BlockingPool pool("quillmere-blocking", 1, 10s);
  pool.shutdown();
  Tracker tracker;
  EXPECT_FALSE(pool.submit([token = tracker.token()] {}));
  EXPECT_EQ(tracker.destroyed->load(), 1);
}

}  // namespace
}  // namespace qm::runtime
