#include "runtime/task.h"

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/expected_macros.h"
#include "base/thread_name.h"

namespace qm::runtime {
namespace {

using namespace std::chrono_literals;

// Sets its flag when destroyed: shows that a task's frame went away.
struct DestroyFlag {
  std::shared_ptr<std::promise<void>> gone;
  explicit DestroyFlag(std::shared_ptr<std::promise<void>> p) : gone(std::move(p)) {}
  DestroyFlag(DestroyFlag&& other) noexcept : gone(std::move(other.gone)) {}
  ~DestroyFlag() { if (gone) gone->set_value(); }
};

template <typename T>
T wait(std::future<T>& f) {
  // A guard against a hang, not a timing check: the work itself takes microseconds.
  EXPECT_EQ(f.wait_for(60s), std::future_status::ready);
  return f.get();
}

TEST(Runtime, WorkersAndBlockingPoolCarryTheirNames) {
  Runtime rt({.worker_threads = 2});
  std::promise<std::pair<std::string, std::string>> names;
  auto f = names.get_future();
  spawn(rt, [](Runtime& rt, std::promise<std::pair<std::string, std::string>> out) -> Task<void> {
    std::string worker = current_thread_name();
    auto pool = co_await blocking(rt, [] { return current_thread_name(); });
    out.set_value({worker, pool.value_or("failed")});
  }(rt, std::move(names)));
  auto [worker, pool] = wait(f);
  EXPECT_EQ(worker, "quillmere-runtime-worker");
  EXPECT_EQ(pool, "quillmere-blocking");
}

TEST(Runtime, BlockingWorkDoesNotHoldAWorker) {
  // One worker: task A waits in the pool for something only task B (on the worker) does.
  Runtime rt({.worker_threads = 1});
  auto b_ran = std::make_shared<std::latch>(1);
  std::promise<bool> result;
  auto f = result.get_future();
  spawn(rt, [](Runtime& rt, std::shared_ptr<std::latch> b_ran, std::promise<bool> out) -> Task<void> {
    auto waited = co_await blocking(rt, [&b_ran] {
      for (int i = 0; i < 60000; ++i) {  // a bound against a hang, far beyond what B needs
        if (b_ran->try_wait()) return true;
        std::this_thread::sleep_for(1ms);
      }
      return false;
    });
    out.set_value(waited && *waited);
  }(rt, b_ran, std::move(result)));
  rt.post([b_ran] { b_ran->count_down(); });
  EXPECT_TRUE(wait(f));
}

TEST(Runtime, BlockingFailuresComeBackAsText) {
  struct Case { const char* name; std::function<int()> job; std::expected<int, std::string> want; };
  const Case cases[] = {
      {"value", [] { return 7; }, 7},
      {"exception", []() -> int { throw std::runtime_error("disk is full"); }, std::unexpected("disk is full")},
      {"empty message", []() -> int { throw std::runtime_error(""); }, std::unexpected("(no message)")},
      {"no text", []() -> int { throw 3; }, std::unexpected("(no message)")},
  };
  Runtime rt({.worker_threads = 2});
  for (const auto& c : cases) {
    std::promise<std::expected<int, std::string>> result;
    auto f = result.get_future();
    spawn(rt, [](Runtime& rt, std::function<int()> job, std::promise<std::expected<int, std::string>> out) -> Task<void> {
      out.set_value(co_await blocking(rt, job));
    }(rt, c.job, std::move(result)));
    EXPECT_EQ(wait(f), c.want) << c.name;
  }
}

// A task in the shape of a command body: a check, an argument, then blocking work whose own
// failure and the pool's each leave through their map.
Task<std::expected<int, std::string>> checked_double(Runtime& rt, std::expected<void, int> check,
                                                     std::expected<int, std::string> argument,
                                                     std::function<std::expected<int, std::string>()> job) {
  QM_CO_TRY(check, [](int code) { return "check failed with " + std::to_string(code); });
  int value = 0;
  QM_CO_ASSIGN_OR_RETURN(value, argument);  // into a variable that exists
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await blocking(rt, job), [](const std::string& e) { return "pool: " + e; });
  QM_CO_ASSIGN_OR_RETURN(const int worked, std::move(done));
  co_return value * 2 + worked;
}

TEST(Runtime, CoroutineMacrosLeaveWithTheFirstErrorOrGoOnWithTheValue) {
  struct Case {
    const char* name;
    std::expected<void, int> check;
    std::expected<int, std::string> argument;
    std::function<std::expected<int, std::string>()> job;
    std::expected<int, std::string> want;
  };
  auto one = []() -> std::expected<int, std::string> { return 1; };
  const Case cases[] = {
      {"every step passes", {}, 20, one, 41},
      {"the check fails first", std::unexpected(5), std::unexpected("no argument"), one,
       std::unexpected("check failed with 5")},
      {"the argument is missing", {}, std::unexpected("no argument"), one, std::unexpected("no argument")},
      {"the work fails", {}, 20, []() -> std::expected<int, std::string> { return std::unexpected("the clip is gone"); },
       std::unexpected("the clip is gone")},
      {"the work throws", {}, 20, []() -> std::expected<int, std::string> { throw std::runtime_error("disk is full"); },
       std::unexpected("pool: disk is full")},
  };
  Runtime rt({.worker_threads = 2});
  for (const auto& c : cases) {
    std::promise<std::expected<int, std::string>> result;
    auto f = result.get_future();
    spawn(rt, [](Runtime& rt, const Case& c, std::promise<std::expected<int, std::string>> out) -> Task<void> {
      out.set_value(co_await checked_double(rt, c.check, c.argument, c.job));
    }(rt, c, std::move(result)));
    EXPECT_EQ(wait(f), c.want) << c.name;
  }
}

TEST(Runtime, NamedClosureThatOwnsObjectsRunsAndIsDestroyedOnce) {
  Runtime rt({.worker_threads = 1});
  auto owned = std::make_shared<std::string>(std::string(64, 'x'));
  std::promise<std::size_t> result;
  auto f = result.get_future();
  spawn(rt, [](Runtime& rt, std::shared_ptr<std::string> owned, std::promise<std::size_t> out) -> Task<void> {
    auto job = [owned, suffix = std::string(40, 'y')] { return owned->size() + suffix.size(); };
    auto size = co_await blocking(rt, job);
    out.set_value(size.value_or(0));
  }(rt, owned, std::move(result)));
  EXPECT_EQ(wait(f), 104u);
  rt.shutdown();
  EXPECT_EQ(owned.use_count(), 1);  // every copy went, none twice (the sanitizer build sees that)
}

TEST(Runtime, SleepResumesTheTask) {
  Runtime rt({.worker_threads = 1});
  std::promise<std::string> resumed;
  auto f = resumed.get_future();
  spawn(rt, [](std::promise<std::string> out) -> Task<void> {
    co_await sleep_for(1ms);
    out.set_value(current_thread_name());
  }(std::move(resumed)));
  EXPECT_EQ(wait(f), "quillmere-runtime-worker");
}

TEST(Runtime, ShutdownDestroysTasksThatHaveNotFinished) {
  auto sleeping_gone = std::make_shared<std::promise<void>>();
  auto blocked_gone = std::make_shared<std::promise<void>>();
  auto sleeping_f = sleeping_gone->get_future();
  auto blocked_f = blocked_gone->get_future();
  std::atomic<bool> resumed{false};
  std::atomic<bool> release{false};
  std::latch in_pool(1);
  {
    Runtime rt({.worker_threads = 2});
    spawn(rt, [](DestroyFlag, std::atomic<bool>& resumed) -> Task<void> {
      co_await sleep_for(24h);
      resumed = true;
    }(DestroyFlag(sleeping_gone), resumed));
    spawn(rt, [](Runtime& rt, DestroyFlag, std::atomic<bool>& resumed, std::atomic<bool>& release,
                 std::latch& in_pool) -> Task<void> {
      co_await blocking(rt, [&] {
        in_pool.count_down();
        while (!release.load()) std::this_thread::yield();
      });
      resumed = true;
    }(rt, DestroyFlag(blocked_gone), resumed, release, in_pool));
    in_pool.wait();
    std::thread stopper([&] { rt.shutdown(); });
    while (!rt.stopping()) std::this_thread::yield();
    release = true;  // the running job finishes; its task is not resumed but destroyed
    stopper.join();
    EXPECT_EQ(sleeping_f.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(blocked_f.wait_for(0s), std::future_status::ready);
  }
  EXPECT_FALSE(resumed.load());
}

TEST(Runtime, WorkOfferedAfterShutdownIsRefusedAndDestroyed) {
  Runtime rt({.worker_threads = 1});
  rt.shutdown();
  auto gone = std::make_shared<std::promise<void>>();
  auto f = gone->get_future();
  EXPECT_FALSE(rt.post([flag = DestroyFlag(gone)] {}));
  EXPECT_EQ(f.wait_for(0s), std::future_status::ready);

  auto task_gone = std::make_shared<std::promise<void>>();
  auto tf = task_gone->get_future();
  EXPECT_FALSE(spawn(rt, [](DestroyFlag) -> Task<void> { co_return; }(DestroyFlag(task_gone))));
  EXPECT_EQ(tf.wait_for(0s), std::future_status::ready);
  EXPECT_FALSE(rt.post_blocking([] {}));
}

TEST(RuntimeDeathTest, ExceptionEscapingATaskIsAPanic) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Runtime rt({.worker_threads = 1});
        spawn(rt, []() -> Task<void> {
          throw std::logic_error("queue entry vanished");
          co_return;
        }());
        std::this_thread::sleep_for(60s);
      },
      "panic on thread 'quillmere-runtime-worker' at .*task_test\\.cpp:[0-9]+:[0-9]+: queue entry vanished");
}

}  // namespace
}  // namespace qm::runtime
