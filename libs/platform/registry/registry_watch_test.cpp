#include "platform/registry/registry_watch.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/thread_name.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_kernel_events.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_threads.h"
#include "os/system_errors.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDwmKey = "Software\\Microsoft\\Windows\\DWM";

class RegistryWatchTest : public ::testing::Test {
 protected:
  std::expected<RegistryWatch, PlatformError> start(std::string key = std::string(kDwmKey)) {
    return start_registry_watch(desktop_.threads(), desktop_.registry(), desktop_.kernel_events(), std::move(key), [this] {
      std::unique_lock lock(mutex_);
      ++calls_;
      thread_ = current_thread_name();
      changed_.notify_all();
      changed_.wait(lock, [&] { return !hold_; });
    });
  }
  // Waits until the callback has run `n` times in all.
  bool called(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return calls_ >= n; });
  }
  // Waits until the watcher has asked for the next change: a change made before that is not
  // reported, as with the system's own notification.
  bool armed() {
    for (int i = 0; i < 1000; ++i) {
      if (desktop_.registry().pending_notifications() == 1) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void write(std::string_view path, std::uint32_t value) {
    desktop_.registry().set_dword(os::kHkeyCurrentUser, path, "AccentColor", value);
  }
  // Nothing of the watch is left: no key handle, no event, no change request.
  void expect_nothing_left() {
    EXPECT_EQ(desktop_.registry().open_keys(), 0u);
    EXPECT_EQ(desktop_.registry().pending_notifications(), 0u);
    EXPECT_EQ(desktop_.kernel_events().open_handles(), 0u);
  }

  testing::LogCapture log_;
  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
  bool hold_ = false;
  std::string thread_;
};

TEST_F(RegistryWatchTest, EveryChangeOfTheKeysValuesCallsBackOnTheWatcherThread) {
  auto watch = start();
  ASSERT_TRUE(watch) << platform_error_text(watch.error());
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(armed()) << i;
    write(kDwmKey, 0xFF000000u + i);
    ASSERT_TRUE(called(i)) << i;
  }
  EXPECT_EQ(thread_, "quillmere-registry-watcher");
  watch->stop();
  expect_nothing_left();
}

TEST_F(RegistryWatchTest, AValueOfASubKeyIsNotTheKeysChange) {
  auto watch = start();
  ASSERT_TRUE(watch);
  const std::uint64_t set_before = desktop_.kernel_events().events_set();
  write(std::string(kDwmKey) + "\\Sub", 1);
  EXPECT_EQ(desktop_.kernel_events().events_set(), set_before) << "the sub key's write signalled the watch";
  write(kDwmKey, 2);
  ASSERT_TRUE(called(1));
  EXPECT_EQ(calls(), 1);
}

TEST_F(RegistryWatchTest, AMissingKeyFailsTheStartAndLeavesNothingBehind) {
  auto watch = start("Software\\Nowhere");
  ASSERT_FALSE(watch);
  EXPECT_EQ(platform_error_text(watch.error()), "RegOpenKeyExW: Win32 error 0x2");
  expect_nothing_left();
}

TEST_F(RegistryWatchTest, EventsThatCannotBeMadeFailTheStart) {
  desktop_.kernel_events().set_creation_failure(os::kErrorNotEnoughMemory);
  auto watch = start();
  ASSERT_FALSE(watch);
  EXPECT_EQ(platform_error_text(watch.error()), "CreateEventW: Win32 error 0x80070008");
  expect_nothing_left();
}

TEST_F(RegistryWatchTest, AThreadThatCannotBeMadeFailsTheStart) {
  desktop_.threads().set_creation_failure("Resource temporarily unavailable");
  auto watch = start();
  ASSERT_FALSE(watch);
  EXPECT_EQ(platform_error_text(watch.error()), "registry watcher could not be spawned: Resource temporarily unavailable");
}

TEST_F(RegistryWatchTest, AStopWhileTheCallbackRunsEndsTheWatchWithoutAnotherCall) {
  auto watch = start();
  ASSERT_TRUE(watch);
  {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  write(kDwmKey, 1);
  ASSERT_TRUE(called(1));
  const std::uint64_t set_before = desktop_.kernel_events().events_set();
  auto stopped = std::async(std::launch::async, [&] { watch->stop(); });
  // The stop is set while the callback still runs, and the key changes then too (with no
  // notification armed, as the system does it): the watcher arms again, finds the stop first at
  // its wait and ends without another call.
  ASSERT_TRUE(desktop_.kernel_events().wait_for_events_set(set_before + 1, 10s));
  write(kDwmKey, 2);
  {
    std::lock_guard lock(mutex_);
    hold_ = false;
  }
  changed_.notify_all();
  ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(calls(), 1);
  expect_nothing_left();
}

TEST_F(RegistryWatchTest, AWatchWhoseLoopEndedStopsPromptly) {
  auto watch = start();
  ASSERT_TRUE(watch);
  desktop_.kernel_events().set_reset_failure(os::kErrorInvalidHandle);
  write(kDwmKey, 1);
  for (int i = 0; i < 1000 && !log_.contains("could not be reset"); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(log_.has(spdlog::level::warn, "the notification for Software\\Microsoft\\Windows\\DWM could not be reset: "
                                             "The handle is invalid. (os error 6)"));
  auto stopped = std::async(std::launch::async, [&] { stop_registry_watch(std::move(*watch)); });
  EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(calls(), 0);
  expect_nothing_left();
}

TEST_F(RegistryWatchTest, DroppingTheHandleStopsTheWatch) {
  {
    auto watch = start();
    ASSERT_TRUE(watch);
  }
  expect_nothing_left();
  const std::uint64_t set_before = desktop_.kernel_events().events_set();
  write(kDwmKey, 1);
  EXPECT_EQ(desktop_.kernel_events().events_set(), set_before) << "a change reached a watch that was dropped";
  EXPECT_EQ(calls(), 0);
}

}  // namespace
}  // namespace qm::platform
