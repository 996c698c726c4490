// A sync brought up by its start task as the program starts it: the shell's records do not hold
// the program's state yet (they are handed over once the start is over), so the start stands on
// the records its parts name. A phone on the simulated network dials the node the start bound.
#include <gtest/gtest.h>

#include "app/sync/device_senders.h"
#include "app/sync/receive_folders.h"
#include "app/sync/testing/sync_run_fixture.h"
#include "app/sync/wake_ring.h"
#include "runtime/task.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using sync_lan::testing::DialedSession;
using sync_lan::testing::send_message;
using sync_lan::testing::text_clip;

class SyncStartTasksTest : public testing::SyncRunFixture {
 protected:
  void SetUp() override {
    SyncRunFixture::SetUp();
    // The fixture's own run goes: this test's sync is the one its start task brings up.
    stop_sync(*lan_);
    run_.reset();
    ring_->runtime = &rt;
    ring_->store = store_.shared_store();
    ring_->settings = [this] { return settings_; };
    ring_->policy = policy_;
    start_parts_ = std::make_shared<SyncServiceParts>(*parts_);
    start_parts_->shell = &start_shell_;
    start_parts_->transport = &net.host(kStartIp);
    start_parts_->app_state = state_;
    start_parts_->capture = capture_;
    start_parts_->wake_ring = ring_;
  }
  void TearDown() override {
    stop_sync(*lan_);
    SyncRunFixture::TearDown();
  }

  // A paired phone whose row holds its real key and endpoint, as a pairing keeps them.
  sync_lan::testing::Device kept_phone() {
    auto device = phone("phone-id", "192.168.1.20", 2);
    const noise::Key key = device.public_key();
    store_.exec(
        "INSERT INTO sync_devices (id, public_key, shown, kind, paired_at, endpoint_id) VALUES (?, ?, ?, 1, 5, ?)",
        {SqlValue::text(device.info.id), SqlValue::blob(Bytes(key.begin(), key.end())),
         SqlValue::blob(*store_.cipher().encrypt_text(R"({"name":"Phone","os":"Android"})")),
         SqlValue::text(device.info.endpoint_id)});
    return device;
  }
  std::shared_ptr<SyncRun> started_run() {
    std::lock_guard lock(lan_->running_lock);
    return lan_->running ? lan_->running->run : nullptr;
  }
  DialedSession dial_started(const sync_lan::testing::Device& device, const SyncRun& run) {
    sync_lan::DialAddress address{run.node->endpoint->id(), std::nullopt, run.node->endpoint->sockets()};
    auto dialed = finish(sync_lan::testing::dial_session(*device.peer.endpoint, address, device.private_key,
                                                          run.node->public_key, device.hello()));
    EXPECT_TRUE(dialed) << dialed.error().text();
    return std::move(*dialed);
  }
  bool has_peer(const SyncRun& run, const std::string& id) {
    std::lock_guard lock(run.peers->peers_lock);
    return run.peers->peers.contains(id);
  }
  bool has_reply_queue(const SyncRun& run, const std::string& id) {
    std::lock_guard lock(run.work->reply_lock);
    return run.work->reply_queues.contains(id);
  }
  bool ring_marked() {
    std::lock_guard lock(ring_->mark_lock);
    return ring_->mark.has_value();
  }

  static constexpr const char* kStartIp = "192.168.1.30";
  HeadlessShell start_shell_;  // holds no records, as the program's shell during its start
  std::shared_ptr<WakeRing> ring_ = std::make_shared<WakeRing>();
  std::shared_ptr<SyncServiceParts> start_parts_;
};

TEST_F(SyncStartTasksTest, TheStartedSyncReadsTheNodesEventsTellsOfTheClipboardAndRingsThePhones) {
  settings_.sync_outside_wifi = true;  // a round goes through; no handle is kept, so it keeps its mark
  auto device = kept_phone();
  add_sync_clipboard_listener(*capture_->host, lan_);
  finish(run_sync_lan(lan_, start_parts_));
  const std::shared_ptr<SyncRun> run = started_run();
  ASSERT_TRUE(run) << "the start failed: " << lan_->start_failed.load();
  EXPECT_EQ(run->state, state_) << "the program's state from the start's parts";
  EXPECT_EQ(run->capture, capture_);
  {
    std::lock_guard lock(run->peers->folders_lock);
    EXPECT_EQ(run->peers->folders.received, capture_->data_dir / "received");
  }
  EXPECT_TRUE(settle([&] { return ring_marked(); })) << "the start rings the phones once it is over";

  auto dialed = dial_started(device, *run);
  ASSERT_TRUE(settle([&] { return has_peer(*run, device.info.id); })) << "the node's events are read";
  ASSERT_TRUE(finish(send_message(dialed, sync::CatchUp{})));
  drain(dialed);

  // A stored clip reaches sync through the capture host's clips-stored listener.
  capture_->host->publish_capture_status(std::nullopt, true);
  capture_->host->notify_clip_listeners(Clip{});
  auto told = drain(dialed);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], sync::Message(sync::ClipboardNow{std::nullopt, sync::ClipboardKind::Empty}));

  // A received clip is acked through the device's reply queue.
  ASSERT_TRUE(finish(send_message(dialed, text_clip("from the phone"))));
  ASSERT_TRUE(next_message(dialed));
  EXPECT_TRUE(has_reply_queue(*run, device.info.id));
}

TEST_F(SyncStartTasksTest, UnpairingARunningDeviceDropsItsSessionEntryAndItsWork) {
  auto device = kept_phone();
  finish(run_sync_lan(lan_, start_parts_));
  const std::shared_ptr<SyncRun> run = started_run();
  ASSERT_TRUE(run);
  auto dialed = dial_started(device, *run);
  ASSERT_TRUE(settle([&] { return has_peer(*run, device.info.id); }));
  ASSERT_TRUE(finish(send_message(dialed, text_clip("from the phone"))));
  ASSERT_TRUE(next_message(dialed));
  ASSERT_TRUE(has_reply_queue(*run, device.info.id));

  ASSERT_TRUE(unpair_device(*lan_, store_.store(), device.info.id));
  EXPECT_FALSE(has_peer(*run, device.info.id));
  EXPECT_FALSE(has_reply_queue(*run, device.info.id));
  {
    std::lock_guard lock(run->node->session_lock);
    EXPECT_FALSE(run->node->sessions.contains(device.info.id)) << "its connection dropped";
  }
}

TEST_F(SyncStartTasksTest, AFolderChosenWhileSyncRunsIsInForceAtOnceAndWhilePausedFromTheNextStart) {
  ASSERT_TRUE(state_->settings);
  auto saved = set_receive_folder(*state_->settings, *policy_, FolderKind::Photos, "/photos/while/paused");
  ASSERT_TRUE(saved) << saved.error();
  put_running_receive_folders(*lan_, *saved, *policy_);  // not running: nothing to change
  settings_ = *saved;
  finish(run_sync_lan(lan_, start_parts_));
  const std::shared_ptr<SyncRun> run = started_run();
  ASSERT_TRUE(run);
  auto photos = [&] {
    std::lock_guard lock(run->peers->folders_lock);
    return run->peers->folders.photos;
  };
  EXPECT_EQ(photos(), std::filesystem::path("/photos/while/paused")) << "the next start reads it";

  saved = set_receive_folder(*state_->settings, *policy_, FolderKind::Photos, "/photos/while/running");
  ASSERT_TRUE(saved) << saved.error();
  put_running_receive_folders(*lan_, *saved, *policy_);
  EXPECT_EQ(photos(), std::filesystem::path("/photos/while/running"));
  std::lock_guard lock(run->peers->folders_lock);
  EXPECT_EQ(run->peers->folders.received, capture_->data_dir / "received") << "the received folder stays";
}

}  // namespace
}  // namespace qm::app
