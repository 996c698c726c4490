#pragma once

// A running sync over a sync node on the simulated network: the service's record, its shared run
// started as the start does, a real store with a phone's row, the program's state and capture
// record in the shell's records, and a paste service that records what it writes.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/capture_record.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_run.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_tasks.h"
#include "app/sync/sync_view.h"
#include "app/sync/testing/set_policy.h"
#include "core/capture/capture_host.h"
#include "core/capture/pending_deletions.h"
#include "core/capture/privacy_filter.h"
#include "core/clipboard/paste_platform.h"
#include "core/crypto/blob_files.h"
#include "core/queue/paste_queue.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "core/store/payload_removals.h"
#include "core/store/testing/open_store.h"
#include "runtime/timeout.h"
#include "sync_lan/node/testing/node_fixture.h"
#include "testing/log_capture.h"

namespace qm::app::testing {

// The clipboard writes of received clips, with the opt-out each went with.
class RecordingPaste final : public PastePlatform {
 public:
  struct Write {
    PasteContent content;
    OptOutMode mode;
  };
  PasteReport paste_into_target(PasteContent, std::uint64_t, PasteOptions) override { return paste_report::Failed{}; }
  std::expected<void, PlatformError> write_for_paste(PasteContent content, OptOutMode mode) override {
    std::lock_guard lock(mutex);
    writes.push_back({std::move(content), mode});
    return {};
  }
  bool send_copy_keys() override { return false; }
  bool send_cut_keys() override { return false; }
  std::vector<Write> taken() {
    std::lock_guard lock(mutex);
    return writes;
  }

  std::mutex mutex;
  std::vector<Write> writes;
};

class SyncRunFixture : public sync_lan::testing::NodeFixture {
 public:
  void SetUp() override {
    NodeFixture::SetUp();
    const auto data = store_.data_dir();
    std::filesystem::create_directories(data / "blobs");
    state_->store = store_.shared_store();
    state_->clock = store_.shared_clock();
    state_->settings = std::make_shared<JsonSettingsStore>(data / "settings.json", AppSettings{});
    state_->blob_files = std::make_shared<BlobFiles>(data / "blobs", store_.shared_cipher());
    state_->deleted_clip_files = std::make_shared<PendingPayloadRemovals>(state_->blob_files, state_->store);
    state_->paste_queue = std::make_shared<PasteQueue>();
    state_->platform = std::make_shared<PlatformServices>();
    state_->platform->paste = paste_;
    capture_->host = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), state_->store,
                                                                      state_->blob_files, state_->settings, nullptr,
                                                                      state_->clock});
    capture_->data_dir = data;
    capture_->pending_deletions = std::make_shared<PendingDeletions>();
    capture_->shell = &shell_;
    shell_.state().manage(state_);
    shell_.state().manage(capture_);
    shell_.open_window("main");
    shell_.on_event("sync:changed", [this] { ++sync_changed_; });
    parts_->runtime = &rt;
    parts_->store = store_.shared_store();
    parts_->settings = [this] {
      ++settings_read_;
      return settings_;
    };
    parts_->policy = policy_;
    parts_->shell = &shell_;
    parts_->default_relay_url = sync_lan::testing::kRelay;
    lan_->relay_url = sync_lan::testing::kRelay;
    RunningSync running(desk.node->device_id, std::move(desk.events), desk.owner);
    start_sync_tasks(running, lan_, parts_);
    run_ = running.run;
    lan_->running = std::move(running);
  }

  void TearDown() override {
    stop_sync(*lan_);
    run_.reset();
    // The blocking jobs still running (a reader, a clipboard write) end before the records go.
    for (int i = 0; i < 50; ++i) {
      rt.advance(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    NodeFixture::TearDown();
  }

  // A paired phone: its row (shown as `name`) and the service's list read again.
  sync_lan::testing::Device paired_phone(const std::string& id = "phone-id", const std::string& name = "Old name",
                                         std::string ip = "192.168.1.20", std::uint8_t seed = 2) {
    return paired_device_row(id, name, std::move(ip), seed, true);
  }
  // A paired computer (another program like this one), alike.
  sync_lan::testing::Device paired_computer(const std::string& id = "computer-id") {
    return paired_device_row(id, "Office PC", "192.168.1.30", 3, false);
  }
  sync_lan::testing::Device paired_device_row(const std::string& id, const std::string& name, std::string ip,
                                              std::uint8_t seed, bool mobile) {
    auto device = phone(id, std::move(ip), seed);
    pair(desk, device);
    store_.exec(
        "INSERT INTO sync_devices (id, public_key, shown, kind, paired_at) VALUES (?, randomblob(32), ?, ?, 5)",
        {SqlValue::text(id),
         SqlValue::blob(*store_.cipher().encrypt_text(R"({"name":")" + name + R"(","os":")" +
                                                      (mobile ? "Android" : "Windows") + R"("})")),
         SqlValue::flag(mobile)});
    reload_paired_devices(*lan_->paired_devices, store_.store());
    return device;
  }

  // Runs the runtime until `done` holds, letting the blocking pool's threads work between steps.
  template <typename Done>
  bool settle(Done done) {
    for (int i = 0; i < 1000; ++i) {
      rt.advance(std::chrono::milliseconds(1));
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // The next message the phone reads within half a second of the clock; none after that (the
  // read is then abandoned whole) or when the stream ended.
  std::optional<sync::Message> next_message(sync_lan::testing::DialedSession& dialed) {
    auto got = start(runtime::with_timeout(std::chrono::milliseconds(500), sync_lan::testing::receive_message(dialed)));
    settle([&] { return got->has_value(); });
    if (!*got || !**got || !***got) return std::nullopt;
    return std::move(****got);
  }
  // Every message the phone reads until it has been quiet for half a second of the clock.
  std::vector<sync::Message> drain(sync_lan::testing::DialedSession& dialed) {
    std::vector<sync::Message> all;
    while (auto message = next_message(dialed)) all.push_back(std::move(*message));
    return all;
  }

  qm::testing::OpenStore store_;
  qm::testing::LogCapture logs_;
  std::shared_ptr<RecordingPaste> paste_ = std::make_shared<RecordingPaste>();
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<CaptureRecord> capture_ = std::make_shared<CaptureRecord>();
  HeadlessShell shell_;
  AppSettings settings_;
  std::shared_ptr<SetPolicy> policy_ = std::make_shared<SetPolicy>();
  std::shared_ptr<SyncLan> lan_ = std::make_shared<SyncLan>();
  std::shared_ptr<SyncServiceParts> parts_ = std::make_shared<SyncServiceParts>();
  std::shared_ptr<SyncRun> run_;
  int sync_changed_ = 0;
  int settings_read_ = 0;
};

}  // namespace qm::app::testing
