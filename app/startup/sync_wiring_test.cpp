#include "app/startup/sync_wiring.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/startup/capture_wiring.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/run_startup.h"
#include "app/startup/startup_clock.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_run.h"
#include "app/sync/sync_view.h"
#include "app/sync/wake_ring.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/sync/sync_rows.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_session.h"
#include "runtime/runtime.h"
#include "sync_lan/node/sync_node.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;

// The program's start over a real data folder, with sync's node on the real QUIC transport when
// the test gives it a network.
class SyncWiringTest : public ::testing::Test {
 protected:
  void start(std::optional<platform::QuicTransportOptions> network) {
    StartupContext context{desktop_, env_.data_dir(), std::make_shared<StartupClock>()};
    context.runtime = &runtime_;
    context.sync_network = std::move(network);
    auto records = run_startup(shell_, context, {});
    ASSERT_TRUE(records) << records.error().message;
    records_ = *records;
    state_ = records_->find<AppState>();
    ASSERT_TRUE(records_->find<CaptureRecord>()->run_end->wait_previous_run_checked(30s));
    shell_.state().manage_all(*records_);
    shell_.open_window("settings");
    shell_.set_invoke_handler([this](Invoke invoke) {
      return dispatch_command(std::move(invoke), program_command_table(), [this]() -> runtime::Runtime& { return runtime_; });
    });
  }
  // The start task may still tell the shell how the start went: the runtime ends (its work
  // finished) before the shell goes.
  void TearDown() override {
    if (state_) exit_cleanup(*state_);
    runtime_.shutdown();
  }
  std::shared_ptr<SyncLan> lan() const { return records_ ? records_->find<SyncLan>() : nullptr; }
  // The start task ends by logging how the start went; "sync:changed" may go out before the
  // test's window opens, so the log is what tells the test the start is over.
  bool wait_for_log(const std::string& line) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (log_.has(spdlog::level::info, line)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  nlohmann::json capabilities() {
    auto answered = shell_.invoke("settings", "app_capabilities", nlohmann::ordered_json::object()).wait();
    if (!answered || !answered->ok) return nullptr;
    return nlohmann::json::parse(answered->text);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  // Made before the shell and the records, which hold the transport bound on it.
  runtime::Runtime runtime_{{.worker_threads = 2}};
  HeadlessShell shell_;
  std::shared_ptr<StateStore> records_;
  std::shared_ptr<AppState> state_;
  testing::LogCapture log_;
};

TEST_F(SyncWiringTest, TheStartRunsTheNodeOnTheGivenAddressOffersThePageAndTheExitEndsIt) {
  platform::QuicTransportOptions loopback;
  loopback.bind_ip = "127.0.0.1";
  start(loopback);
  ASSERT_TRUE(lan());
  ASSERT_TRUE(wait_for_log("sync is running")) << "the start failed: " << lan()->start_failed.load();
  const std::optional<sync_lan::SyncNodeOwner> node = running_node(*lan());
  ASSERT_TRUE(node);
  std::vector<sync_lan::SocketAddress> sockets;
  {
    std::lock_guard lock(node->node()->endpoint_lock);
    sockets = node->node()->endpoint->sockets();
  }
  ASSERT_FALSE(sockets.empty());
  for (const auto& socket : sockets) {
    EXPECT_EQ(socket.ip, "127.0.0.1");
    EXPECT_NE(socket.port, 0);
  }
  // The identity the node runs with is the one the store now keeps.
  auto identity = sync_identity(*state_->store);
  ASSERT_TRUE(identity && *identity);
  EXPECT_EQ(node->node()->device_id, (*identity)->device_id);
  EXPECT_EQ(capabilities().value("sync", false), true);
  {
    // The start may be over before the shell holds the records: the run stands on the start's.
    std::lock_guard lock(lan()->running_lock);
    ASSERT_TRUE(lan()->running && lan()->running->run);
    EXPECT_EQ(lan()->running->run->state, state_);
    EXPECT_EQ(lan()->running->run->capture, records_->find<CaptureRecord>());
  }

  exit_cleanup(*state_);
  std::lock_guard lock(lan()->running_lock);
  EXPECT_FALSE(lan()->running) << "the exit's stop step ends the running sync";
}

// Both rings of the phones that sleep: once the start is over, and after a resume (its first
// round 5 s after it). No handle is kept, so a round that goes through keeps its mark.
TEST_F(SyncWiringTest, TheStartAndAResumeRingThePhones) {
  std::filesystem::create_directories(env_.data_dir());
  AppSettings outside;
  outside.sync_outside_wifi = true;
  ASSERT_TRUE(JsonSettingsStore(env_.data_dir() / "settings.json", AppSettings{}).store_settings(outside));
  platform::QuicTransportOptions loopback;
  loopback.bind_ip = "127.0.0.1";
  start(loopback);
  const std::shared_ptr<WakeRing> ring = records_->find<WakeRing>();
  ASSERT_TRUE(ring);
  auto mark = [&] {
    std::lock_guard lock(ring->mark_lock);
    return ring->mark;
  };
  auto wait_for_mark = [&] {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!mark() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return mark().has_value();
  };
  ASSERT_TRUE(wait_for_mark()) << "the start rings once it is over";
  {
    std::lock_guard lock(ring->mark_lock);
    ring->mark.reset();
  }
  const std::chrono::milliseconds resumed = runtime_.now();
  desktop_.session().wake();
  ASSERT_TRUE(wait_for_mark()) << "a resume rings";
  EXPECT_GE(*mark() - resumed, 5s);
}

TEST_F(SyncWiringTest, WithoutANetworkTheStartSaysItIsSkippedAndThePageIsNotOffered) {
  start(std::nullopt);
  ASSERT_TRUE(lan());
  ASSERT_TRUE(wait_for_log("starting sync skipped: sync is not built yet"));
  EXPECT_FALSE(running_node(*lan()));
  EXPECT_FALSE(lan()->start_failed);
  EXPECT_FALSE(capabilities().contains("sync"));
}

// Holds both workers of the test's runtime until let go (at the latest when it goes), so that a
// task spawned meanwhile waits behind them and the runtime can still end however the test ends.
class HeldWorkers {
 public:
  explicit HeldWorkers(runtime::Runtime& runtime) {
    const std::shared_future<void> opened = gate_.get_future().share();
    int posted = 0;
    for (int i = 0; i < 2; ++i) posted += runtime.post([opened, held = held_] { ++*held; opened.wait(); }) ? 1 : 0;
    EXPECT_EQ(posted, 2) << "the runtime took no work";
    while (held_->load() < posted) std::this_thread::sleep_for(1ms);
  }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;
  ~HeldWorkers() { let_go(); }
  void let_go() {
    if (!std::exchange(open_, true)) gate_.set_value();
  }

 private:
  std::promise<void> gate_;
  bool open_ = false;
  std::shared_ptr<std::atomic<int>> held_ = std::make_shared<std::atomic<int>>(0);
};

constexpr std::string_view kStartSkipped = "starting sync skipped: sync is not built yet";

// The exit comes while sync's start is still under way (its task waits behind the held workers):
// the exit waits for the start, which would otherwise go on after the stop and tell a shell
// that is gone how it went.
TEST_F(SyncWiringTest, AnExitDuringTheStartWaitsForTheStartToEnd) {
  HeldWorkers held(runtime_);
  start(std::nullopt);
  ASSERT_TRUE(lan());
  auto exited = std::async(std::launch::async, [this] { exit_cleanup(*state_); });
  EXPECT_EQ(exited.wait_for(300ms), std::future_status::timeout) << "the exit went on while sync's start was under way";
  held.let_go();
  exited.wait();
  EXPECT_TRUE(log_.has(spdlog::level::info, std::string(kStartSkipped))) << "the start ended after the exit";
}

// Turning sync back on from the sync page spawns a start of its own. An exit while it is under
// way waits for it as for the program's start, and a resume asked for once the exit has begun
// starts nothing: either would otherwise run on past the stop, onto a shell that is gone.
TEST_F(SyncWiringTest, AnExitDuringAResumesStartWaitsForItAndAResumeAfterTheExitStartsNothing) {
  start(std::nullopt);
  ASSERT_TRUE(lan());
  ASSERT_TRUE(wait_for_log(std::string(kStartSkipped)));
  const auto starts_ended = [this] {
    return std::ranges::count_if(log_.lines(), [](const testing::LogLine& line) { return line.message == kStartSkipped; });
  };
  const auto resume = [this] {
    auto answered = shell_.invoke("settings", "sync_set_paused", nlohmann::json{{"paused", false}}).wait();
    return answered && answered->ok;
  };
  HeldWorkers held(runtime_);
  ASSERT_TRUE(resume());
  auto exited = std::async(std::launch::async, [this] { exit_cleanup(*state_); });
  EXPECT_EQ(exited.wait_for(300ms), std::future_status::timeout) << "the exit went on while the resume's start was under way";
  held.let_go();
  exited.wait();
  EXPECT_EQ(starts_ended(), 2) << "the resume's start ended after the exit";

  ASSERT_TRUE(resume());
  EXPECT_TRUE(log_.has(spdlog::level::warn, "sync could not start: the program is exiting"));
  runtime_.shutdown();
  EXPECT_EQ(starts_ended(), 2) << "a resume after the exit started sync";
}

// The run-end thread's pass (every five minutes) takes sync's offer limits again through the port
// the start gives it: nothing while they hold, one "clips:changed" once a setting moved them.
TEST_F(SyncWiringTest, TheRetentionPassTakesSyncsOfferLimitsAgain) {
  start(std::nullopt);
  ASSERT_TRUE(lan());
  ASSERT_TRUE(wait_for_log("starting sync skipped: sync is not built yet"));
  const RunEndThreadParts parts = run_end_thread_parts(desktop_, state_, records_->find<CaptureRecord>(), nullptr);
  ASSERT_TRUE(parts.refresh_offer_limits) << "the run-end thread is given no refresh";
  const std::function<void()>& refresh = parts.refresh_offer_limits;
  // The listener stays with the shell past this body (the exit's cleanup may emit).
  auto sent_count = std::make_shared<std::atomic<int>>(0);
  shell_.on_event("clips:changed", [sent_count] { ++*sent_count; });
  const std::atomic<int>& sent = *sent_count;
  refresh();
  EXPECT_EQ(sent.load(), 0) << "the limits held";
  auto changed = state_->settings->update_settings([](AppSettings& s) { s.sync_saved_only = !s.sync_saved_only; });
  ASSERT_TRUE(changed);
  refresh();
  EXPECT_EQ(sent.load(), 1);
  {
    std::lock_guard lock(lan()->offer_lock);
    EXPECT_EQ(lan()->offer_limits, offer_limits_now(*changed, *state_->platform->policy));
  }
  refresh();
  EXPECT_EQ(sent.load(), 1);
}

}  // namespace
}  // namespace qm::app
