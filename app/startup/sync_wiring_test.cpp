#include "app/startup/sync_wiring.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/run_startup.h"
#include "app/startup/startup_clock.h"
#include "app/state/app_state.h"
#include "app/sync/sync_lan.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/sync/sync_rows.h"
#include "os/simulated/desktop.h"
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

  exit_cleanup(*state_);
  std::lock_guard lock(lan()->running_lock);
  EXPECT_FALSE(lan()->running) << "the exit's stop step ends the running sync";
}

TEST_F(SyncWiringTest, WithoutANetworkTheStartSaysItIsSkippedAndThePageIsNotOffered) {
  start(std::nullopt);
  ASSERT_TRUE(lan());
  ASSERT_TRUE(wait_for_log("starting sync skipped: sync is not built yet"));
  EXPECT_FALSE(running_node(*lan()));
  EXPECT_FALSE(lan()->start_failed);
  EXPECT_FALSE(capabilities().contains("sync"));
}

}  // namespace
}  // namespace qm::app
