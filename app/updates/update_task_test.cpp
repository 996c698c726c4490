#include "app/updates/install_updates.h"

#include <fstream>
#include <future>
#include <thread>

#include "app/updates/testing/updates_fixture.h"
#include "core/store/db/clip_database.h"
#include "core/store/update_check.h"
#include "os/system_errors.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;

// The update task with its pauses and clock in the test's hand: each pause moves the monotonic
// clock on by its length at once, and the task is stopped after a number of pauses.
class UpdateTaskTest : public UpdatesTest {
 protected:
  std::shared_ptr<Updates> task_updates(std::size_t pauses_before_stop, int polls_before_clear = 0) {
    polls_left_ = polls_before_clear;
    auto updates = make_updates(InstallKind::kInstaller, [this, pauses_before_stop](UpdatesParts& parts) {
      parts.startup_clear_done = [this] { return polls_left_-- <= 0; };
      parts.monotonic_now = [this] {
        std::lock_guard lock(mutex_);
        return now_;
      };
      parts.sleep = [this, pauses_before_stop](std::chrono::milliseconds delay) -> runtime::Task<void> {
        std::lock_guard lock(mutex_);
        pauses_.push_back(delay);
        now_ += delay;
        if (pauses_.size() >= pauses_before_stop) updates_->stopping.store(true);
        co_return;
      };
    });
    updates_ = updates;
    return updates;
  }

  void run_task(bool minimized) {
    std::promise<void> ended;
    auto task = [](UpdateRoad road, bool minimized, std::promise<void>& ended) -> runtime::Task<void> {
      co_await run_update_check_task(std::move(road), minimized);
      ended.set_value();
    };
    ASSERT_TRUE(runtime::spawn(runtime_, task(road(), minimized, ended)));
    ended.get_future().wait();
  }

  std::size_t manifest_requests() const {
    std::size_t count = 0;
    for (const auto& asked : server_->asked()) count += asked == kManifestAt;
    return count;
  }

  std::mutex mutex_;
  MonotonicClock::time_point now_{};
  std::vector<std::chrono::milliseconds> pauses_;
  std::atomic<int> polls_left_{0};
};

TEST_F(UpdateTaskTest, WaitsForTheStartUpClearingThenChecksOnceADay) {
  offer("1.8.0", update_package_of(10, 1));
  task_updates(52, 3);
  run_task(false);
  ASSERT_GE(pauses_.size(), 4u);
  EXPECT_EQ(std::vector(pauses_.begin(), pauses_.begin() + 4),
            (std::vector<std::chrono::milliseconds>{50ms, 50ms, 50ms, 1h}));
  // The check at start, then one when 24 hourly pauses have passed, and one more a day later.
  EXPECT_EQ(manifest_requests(), 3u);
  const auto events = update_events();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0], R"({"state":"checking","startup":true})");
  EXPECT_EQ(events[2], R"({"state":"checking"})") << "only the check at start says so";
  EXPECT_EQ(events[4], R"({"state":"checking"})");
}

TEST_F(UpdateTaskTest, StartedMinimizedTheFirstCheckWaitsTenSecondsMore) {
  offer("1.8.0", update_package_of(10, 1));
  task_updates(2, 1);
  run_task(true);
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{50ms, 10s}));
  EXPECT_EQ(manifest_requests(), 0u) << "stopped before the first check";
}

TEST_F(UpdateTaskTest, UnderThePolicyTheTaskWakesHourlyWithoutTheServer) {
  offer("1.9.0", update_package_of(10, 1));
  managed_ = true;
  task_updates(30);
  run_task(false);
  EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>(30, 1h));
  EXPECT_TRUE(server_->asked().empty());
  EXPECT_TRUE(update_events().empty());
}

TEST_F(UpdateTaskTest, AFailedCheckIsRepeatedADayLater) {
  task_updates(25);
  run_task(false);
  EXPECT_EQ(manifest_requests(), 2u) << "at start, and again after 24 hours";
  EXPECT_EQ(update_events().back(), R"({"state":"idle"})");
}

TEST_F(UpdateTaskTest, AnUpdateFoundAtStartIsInstalledAtOnce) {
  ::qm::testing::LogCapture log;
  const Bytes package = update_package_of(2000, 4);
  offer("1.9.0", package);
  task_updates(1);
  run_task(false);
  EXPECT_TRUE(log.contains("installing version 1.9.0 at the start"));
  EXPECT_EQ(order_, (std::vector<std::string>{"installer", "end"}));
  EXPECT_EQ(shell_.exit_code(), 0);
}

TEST_F(UpdateTaskTest, AnInstallationAtStartThatFailsLeavesTheUpdateReady) {
  ::qm::testing::LogCapture log;
  offer("1.9.0", update_package_of(2000, 4));
  desktop_.processes().set_start_failure(os::kErrorAccessDenied);
  task_updates(1);
  run_task(false);
  EXPECT_TRUE(log.contains("the update to 1.9.0 was not installed: the installer could not be started: "));
  EXPECT_TRUE(order_.empty());
  EXPECT_EQ(current_update_status(*updates_), UpdateStatus::ready("1.9.0"));
}

// The start's update-check times: restored from the store's row, the latest time seen moving on.
class UpdateCheckRecordTest : public UpdatesTest {
 protected:
  UpdateCheckTimes install() {
    StateStore records;
    auto installed = install_updates(*state_, records, env_.data_dir(), UpdatesParts{});
    EXPECT_EQ(records.find<Updates>(), installed);
    return installed->check_record.get();
  }
  std::optional<UpdateCheckRow> row() {
    auto read = read_update_check(*state_->store);
    EXPECT_TRUE(read) << read.error().text();
    return read ? *read : std::nullopt;
  }
  void exec(const std::string& sql) {
    auto locked = state_->store->lock();
    ASSERT_TRUE(locked.db().execute_batch(sql));
  }
};

TEST_F(UpdateCheckRecordTest, AFirstStartStoresAndPublishesItsOwnTime) {
  EXPECT_EQ(install(), (UpdateCheckTimes{kStoreCommandNow, kStoreCommandNow}));
  EXPECT_EQ(row(), (UpdateCheckRow{kStoreCommandNow, kStoreCommandNow}));
}

TEST_F(UpdateCheckRecordTest, TheLatestTimeSeenOnlyMovesOn) {
  const struct {
    const char* what;
    TimeMs stored_success, stored_seen;
    UpdateCheckTimes published;
    UpdateCheckRow row_after;
  } rows[] = {
      {"clock set back", 100, kStoreCommandNow + 5000, {100, kStoreCommandNow + 5000}, {100, kStoreCommandNow + 5000}},
      {"clock later", 100, kStoreCommandNow - 5000, {100, kStoreCommandNow}, {100, kStoreCommandNow}},
      {"same time", 100, kStoreCommandNow, {100, kStoreCommandNow}, {100, kStoreCommandNow}},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(record_update_check(*state_->store, r.stored_success, r.stored_seen));
    EXPECT_EQ(install(), r.published) << r.what;
    EXPECT_EQ(row(), r.row_after) << r.what;
  }
}

TEST_F(UpdateCheckRecordTest, TimesThatAreNoDateTimesCountAsNeverChecked) {
  for (const char* values : {"(1, NULL, 5)", "(1, 5, NULL)", "(1, 9223372036854775807, 5)", "(1, 5, -9223372036854775807)"}) {
    exec(std::string("INSERT OR REPLACE INTO update_check (id, last_success_ms, latest_seen_ms) VALUES ") + values);
    EXPECT_EQ(install(), (UpdateCheckTimes{kNeverChecked, kStoreCommandNow})) << values;
    const auto kept = row();
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->latest_seen_ms, kStoreCommandNow) << values << ": nothing is stored";
  }
}

TEST_F(UpdateCheckRecordTest, AnUnreadableTableMeansNeverChecked) {
  ::qm::testing::LogCapture log;
  exec("DROP TABLE update_check");
  EXPECT_EQ(install(), (UpdateCheckTimes{kNeverChecked, kStoreCommandNow}));
  EXPECT_TRUE(log.contains("could not read the update count: ")) << "logged";
}

TEST_F(UpdateCheckRecordTest, ALeftoverFileGoesUnread) {
  std::filesystem::create_directories(env_.data_dir());
  std::ofstream(env_.data_dir() / "update-check.json") << R"({"lastSuccess": 1})";
  EXPECT_EQ(install(), (UpdateCheckTimes{kStoreCommandNow, kStoreCommandNow}));
  EXPECT_FALSE(std::filesystem::exists(env_.data_dir() / "update-check.json"));
}

// The exit's stop while the update road works: it ends the transfer, waits for what runs, and
// nothing of the road reads the policy or holds the state after it.
class UpdateStopTest : public UpdatesTest {
 protected:
  UpdateStopTest() {
    UpdatesParts parts;
    parts.updater = updates_->parts().updater;
    parts.policy_updates_managed = [this] {
      if (stopped_.load()) reads_after_stop_.fetch_add(1);
      return false;
    };
    parts.cancel_transfers = [server = server_] { server->cancel_all(); };
    updates_ = install_updates(*state_, records_, env_.data_dir(), std::move(parts));
  }
  void run_stop_steps() {
    for (auto& step : state_->run->take_stop_steps()) step();
    stopped_.store(true);
  }
  std::future<void> start_task() {
    auto ended = std::make_shared<std::promise<void>>();
    auto future = ended->get_future();
    auto task = [](UpdateRoad road, std::shared_ptr<std::promise<void>> ended) -> runtime::Task<void> {
      co_await run_update_check_task(std::move(road), false);
      ended->set_value();
    };
    EXPECT_TRUE(runtime::spawn(runtime_, task(road(), ended)));
    return future;
  }

  StateStore records_;
  std::atomic<bool> stopped_{false};
  std::atomic<int> reads_after_stop_{0};
};

TEST_F(UpdateStopTest, TheStopEndsTheCheckAtStartAndWaitsForIt) {
  ::qm::testing::LogCapture log;
  offer("1.9.0", update_package_of(100, 1));
  server_->hold_next();
  const long before = state_.use_count();
  auto ended = start_task();
  server_->wait_until_held();
  run_stop_steps();
  // The check had ended, logged and published before the stop returned.
  EXPECT_TRUE(log.contains("looking for an update failed: the program is leaving"));
  EXPECT_EQ(update_events().back(), R"({"state":"idle"})");
  EXPECT_EQ(state_.use_count(), before) << "the task let go of the state before the stop returned";
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(reads_after_stop_.load(), 0);
}

TEST_F(UpdateStopTest, TheStopEndsTheTasksHourlyPauseAtOnceAndRefusesLaterWork) {
  offer("1.8.0", update_package_of(100, 1));
  auto ended = start_task();
  // The check at start ran; the task now waits for its hour.
  while (shell_.delivered().size() < 2) std::this_thread::yield();
  run_stop_steps();
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(update_events(), (std::vector<std::string>{R"({"state":"checking","startup":true})", R"({"state":"idle"})"}));
  offer("1.9.0", update_package_of(100, 1));
  EXPECT_EQ(task_check(), UpdateStatus::idle()) << "the last status, unread";
  std::promise<std::expected<UpdateStatus, std::string>> downloaded;
  auto download = [](UpdateRoad road, std::promise<std::expected<UpdateStatus, std::string>>& done) -> runtime::Task<void> {
    done.set_value(co_await download_update(std::move(road)));
  };
  ASSERT_TRUE(runtime::spawn(runtime_, download(road(), downloaded)));
  EXPECT_EQ(downloaded.get_future().get(), std::unexpected(std::string("the program is leaving")));
  EXPECT_EQ(server_->asked().size(), 1u);
  EXPECT_EQ(reads_after_stop_.load(), 0);
  EXPECT_TRUE(update_events().empty());
}

}  // namespace
}  // namespace qm::app
