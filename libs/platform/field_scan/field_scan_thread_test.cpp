#include "platform/field_scan/field_scan_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "os/automation.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/field_scan/field_scan_state.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

// What the scan thread hands the sink, waited for on the test's thread.
struct SinkRecord {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<std::vector<MarkedField>>> lists;
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return lists.size() >= count; });
  }
};

class FieldScanThreadTest : public ::testing::Test {
 protected:
  FieldScanThreadSystem system() {
    return {desktop_.windows(), desktop_.monitors(), desktop_.clock(), desktop_.automation(),
            desktop_.com(),     desktop_.threads(),  desktop_.processes().get_current_process_id()};
  }
  FieldScanJob job(std::uint64_t generation) {
    FieldScanJob j;
    j.window_filter = std::make_shared<std::function<std::uint8_t(std::uint64_t)>>([](std::uint64_t) { return 1; });
    j.sink = std::make_shared<std::function<void(std::optional<std::vector<MarkedField>>, std::uint64_t)>>(
        [record = record_](std::optional<std::vector<MarkedField>> list, std::uint64_t) {
          {
            std::lock_guard lock(record->mutex);
            record->lists.push_back(std::move(list));
          }
          record->changed.notify_all();
        });
    j.generation = generation;
    return j;
  }

  static inline std::uint64_t next_generation_ = 0xA000;
  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::shared_ptr<SinkRecord> record_ = std::make_shared<SinkRecord>();
};

TEST_F(FieldScanThreadTest, AJobIsScannedOnTheThreadUntilItIsCancelled) {
  os::ForeignWindow wanted;
  wanted.process_id = 4242;
  wanted.class_name = "Other.Window";
  const os::Hwnd window = desktop_.windows().create_foreign_window(wanted);
  os::AutomationNode root, edit;
  edit.control_type = os::kUiaEditControlType;
  edit.rect = os::Rect{120, 120, 320, 140};
  root.children.push_back(edit);
  desktop_.automation().set_window_tree(window, root);

  auto scan = FieldScanThread::start(system());
  ASSERT_TRUE(scan);
  const std::uint64_t generation = next_generation_++;
  field_scan_state().begin(generation, std::nullopt);
  scan->send(job(generation));
  ASSERT_TRUE(record_->wait_for(1));
  {
    std::lock_guard lock(record_->mutex);
    ASSERT_TRUE(record_->lists[0]);
    EXPECT_EQ(*record_->lists[0], (std::vector<MarkedField>{{120, 120, 200, 20, false, {}}}));
  }
  scan->cancel(generation + 1);  // another pick's cancel does nothing
  scan->cancel(generation);
  cancel_field_scan(generation);
  scan.reset();
  EXPECT_FALSE(field_scan_state().scan_stuck(scan_clock_ms() + 60'000)) << "not busy once ended";
}

// The next pass waits on the desktop's clock: nothing is looked at again before 800 ms of it.
TEST_F(FieldScanThreadTest, TheSentJobOwnsTheScanAndItsNextPassComesAfter800MsOfTheDesktopsClock) {
  auto scan = FieldScanThread::start(system());
  ASSERT_TRUE(scan);
  const std::uint64_t generation = next_generation_++;
  scan->send(job(generation));
  EXPECT_EQ(field_scan_state().active_token(), generation) << "sending makes it the pick's scan";
  scan->channel().wait_until_receiver_waits();
  ASSERT_EQ(record_->lists.size(), 1u) << "the first pass publishes even an empty list";

  os::ForeignWindow wanted;
  wanted.process_id = 4242;
  wanted.class_name = "Other.Window";
  wanted.rect = os::Rect{100, 100, 500, 400};
  const os::Hwnd window = desktop_.windows().create_foreign_window(wanted);
  os::AutomationNode root, edit;
  edit.control_type = os::kUiaEditControlType;
  edit.rect = os::Rect{120, 120, 320, 140};
  root.children.push_back(edit);
  desktop_.automation().set_window_tree(window, root);
  desktop_.clock().advance(std::chrono::milliseconds(799));
  scan->channel().wait_until_receiver_waits();
  EXPECT_EQ(record_->lists.size(), 1u) << "not due yet";
  desktop_.clock().advance(std::chrono::milliseconds(1));
  scan->channel().wait_until_receiver_waits();
  {
    std::lock_guard lock(record_->mutex);
    ASSERT_EQ(record_->lists.size(), 2u);
    EXPECT_EQ(record_->lists[1], (std::vector<MarkedField>{{120, 120, 200, 20, false, {}}}));
  }
  cancel_field_scan(generation);
}

// A reset reaches the thread over its channel: the job and what it holds of the pick go at
// once, not at a next pass that a still clock would never bring.
TEST_F(FieldScanThreadTest, AResetEndsTheJobOnTheThreadAtOnce) {
  auto scan = FieldScanThread::start(system());
  ASSERT_TRUE(scan);
  const std::uint64_t generation = next_generation_++;
  FieldScanJob sent = job(generation);
  const auto sink = sent.sink;
  scan->send(std::move(sent));
  scan->channel().wait_until_receiver_waits();
  EXPECT_EQ(sink.use_count(), 2) << "the job holds its sink";
  cancel_field_scan(generation + 1);  // another pick's reset leaves it alone
  scan->channel().wait_until_receiver_waits();
  EXPECT_EQ(sink.use_count(), 2);
  cancel_field_scan(generation);
  scan->channel().wait_until_receiver_waits();
  EXPECT_EQ(sink.use_count(), 1) << "the job was dropped";
  EXPECT_EQ(record_->lists.size(), 1u) << "without a last call to its sink";
}

TEST_F(FieldScanThreadTest, ASenderWhoseThreadDidNotStartSkipsTheScanForGood) {
  testing::LogCapture log;
  FieldScanSender sender(system());
  desktop_.threads().set_creation_failure("out of threads");
  EXPECT_FALSE(sender.send(job(next_generation_++)));
  desktop_.threads().set_creation_failure(std::nullopt);
  EXPECT_FALSE(sender.send(job(next_generation_++))) << "the failed start is remembered";
  std::size_t warnings = 0;
  for (const auto& line : log.lines()) warnings += line.message == "the field scan has no thread to run on: out of threads";
  EXPECT_EQ(warnings, 1u);

  FieldScanSender started(system());
  const std::uint64_t generation = next_generation_++;
  EXPECT_TRUE(started.send(job(generation)));
  ASSERT_TRUE(record_->wait_for(1));
  started.stop();
  EXPECT_EQ(desktop_.threads().running_threads(), std::vector<std::string>{});
  EXPECT_FALSE(started.send(job(next_generation_++))) << "a stopped sender starts no thread again";
  cancel_field_scan(generation);
}

TEST_F(FieldScanThreadTest, WithoutUiAutomationEveryJobIsAnsweredWithNoList) {
  testing::LogCapture log;
  desktop_.automation().set_creation_failure(os::AutomationClass::kCuiAutomation8, static_cast<std::int32_t>(0x80040154u));
  desktop_.automation().set_creation_failure(os::AutomationClass::kCuiAutomation, static_cast<std::int32_t>(0x80040154u));
  auto scan = FieldScanThread::start(system());
  ASSERT_TRUE(scan);
  const std::uint64_t generation = next_generation_++;
  field_scan_state().begin(generation, std::nullopt);
  scan->send(job(generation));
  scan->send(job(generation));
  ASSERT_TRUE(record_->wait_for(2));
  scan.reset();
  cancel_field_scan(generation);
  std::lock_guard lock(record_->mutex);
  EXPECT_FALSE(record_->lists[0]);
  EXPECT_FALSE(record_->lists[1]);
  std::size_t warnings = 0;
  for (const auto& line : log.lines()) warnings += line.message == "UI Automation is not available; the pick marks no input fields";
  EXPECT_EQ(warnings, 1u);
}

TEST_F(FieldScanThreadTest, AScanWithoutAThreadSaysSo) {
  testing::LogCapture log;
  desktop_.threads().set_creation_failure("out of threads");
  EXPECT_FALSE(FieldScanThread::start(system()));
  EXPECT_TRUE(log.has(spdlog::level::warn, "the field scan has no thread to run on: out of threads"));
}

}  // namespace
}  // namespace qm::platform
