#include "platform/sta/sta_thread.h"

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/thread_name.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_threads.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "testing/log_capture.h"

namespace qm::platform {
namespace {

class StaThreadTest : public ::testing::Test {
 protected:
  testing::LogCapture log_;
  os::Desktop desktop_;
};

TEST_F(StaThreadTest, WorkerIsANamedSingleThreadedApartmentLeftAtItsEnd) {
  std::uint32_t worker = 0;
  {
    StaThread sta(desktop_.threads(), desktop_.com());
    auto seen = call_on_sta(sta, [&] {
      worker = os::current_thread_id();
      return current_thread_name();
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, "quillmere-sta");
    auto inside = desktop_.com().apartment_of(worker);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->apartment, os::Apartment::kSingleThreaded);
    EXPECT_EQ(inside->uninitialisations, 0u);
  }
  auto after = desktop_.com().apartment_of(worker);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->initialisations, 1u);
  EXPECT_EQ(after->uninitialisations, 1u);
  EXPECT_EQ(after->unbalanced, 0u);
}

TEST_F(StaThreadTest, JobsFromTwoThreadsRunOneAtATimeInSendingOrder) {
  StaThread sta(desktop_.threads(), desktop_.com());
  std::atomic<int> inside{0}, most{0};
  std::mutex mutex;
  std::vector<int> order[2];
  auto sender = [&](int who) {
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(sta.submit([&, who, i] {
        int now = ++inside;
        most = std::max(most.load(), now);
        {
          std::lock_guard lock(mutex);
          order[who].push_back(i);
        }
        --inside;
      }));
    }
  };
  {
    std::jthread a(sender, 0), b(sender, 1);
  }
  ASSERT_TRUE(call_on_sta(sta, [] { return true; }));  // everything sent before it has run
  EXPECT_EQ(most, 1);
  for (auto& each : order) {
    ASSERT_EQ(each.size(), 200u);
    EXPECT_TRUE(std::is_sorted(each.begin(), each.end()));
  }
}

TEST_F(StaThreadTest, JobsSentBeforeTheOwnerWentStillRun) {
  std::atomic<int> runs{0};
  std::latch release{1};
  {
    StaThread sta(desktop_.threads(), desktop_.com());
    ASSERT_TRUE(sta.submit([&] { release.wait(); }));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(sta.submit([&] { ++runs; }));
    release.count_down();
  }
  EXPECT_EQ(runs, 10);
}

TEST_F(StaThreadTest, FailedApartmentStillRunsJobsAndLeavesNothingToUndo) {
  desktop_.com().set_initialize_failure(static_cast<std::int32_t>(0x80004005u));
  std::uint32_t worker = 0;
  {
    StaThread sta(desktop_.threads(), desktop_.com());
    ASSERT_TRUE(call_on_sta(sta, [&] { return worker = os::current_thread_id(); }));
  }
  EXPECT_FALSE(desktop_.com().apartment_of(worker)) << "no CoUninitialize without a successful CoInitializeEx";
}

TEST_F(StaThreadTest, WorkerThatCannotStartFailsEverySubmissionAtOnce) {
  desktop_.threads().set_creation_failure("Resource temporarily unavailable");
  StaThread sta(desktop_.threads(), desktop_.com());
  bool ran = false;
  EXPECT_FALSE(sta.submit([&] { ran = true; }));
  desktop_.threads().set_creation_failure(std::nullopt);  // the start is not tried again
  EXPECT_FALSE(sta.submit([&] { ran = true; }));
  EXPECT_FALSE(call_on_sta(sta, [] { return 1; }));
  EXPECT_FALSE(ran);
  int warnings = 0;
  for (const auto& line : log_.lines())
    warnings += line.message == "the STA thread could not be started: Resource temporarily unavailable";
  EXPECT_EQ(warnings, 1);
}

TEST_F(StaThreadTest, JobThatThrowsEndsTheWorker) {
  StaThread sta(desktop_.threads(), desktop_.com());
  std::latch release{1};
  ASSERT_TRUE(sta.submit([&] {
    release.wait();
    throw std::runtime_error("broken job");
  }));
  std::optional<int> queued_behind;
  std::jthread caller([&] { queued_behind = call_on_sta(sta, [] { return 1; }); });
  release.count_down();
  caller.join();
  EXPECT_FALSE(queued_behind) << "dropped unrun, or refused once the worker had gone";
  EXPECT_FALSE(call_on_sta(sta, [] { return 2; }));
  EXPECT_FALSE(sta.submit([] {}));
  EXPECT_TRUE(log_.has(spdlog::level::err, "a job panicked on the STA thread and ended it: broken job"));
}

}  // namespace
}  // namespace qm::platform
