#include "app/sync/sync_tasks.h"

#include "app/capture/capture_record.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/sync/device_senders.h"
#include "app/sync/device_sessions.h"
#include "app/sync/node_events.h"
#include "app/sync/receive_folders.h"
#include "app/sync/sync_run.h"
#include "core/capture/capture_host.h"
#include "core/settings/app_settings.h"
#include "core/sync/sync_feed.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

void set_up_peer_table(SyncRun& run) {
  SyncRelay& peers = *run.peers;
  if (run.state) peers.blobs = run.state->blob_files;
  if (run.capture && run.capture->host) {
    std::weak_ptr<CaptureHost> host = run.capture->host;
    peers.capture_check = [host](std::string_view text) {
      auto held = host.lock();
      if (!held) return CaptureVerdict::Keep;
      switch (held->would_capture_text(text)) {
        case 4: return CaptureVerdict::Keep;
        case 0: return CaptureVerdict::TooLarge;
        default: return CaptureVerdict::Blocked;
      }
    };
  }
  std::weak_ptr<SyncServiceParts> parts = run.parts;
  peers.speaks_english = [parts] {
    auto held = parts.lock();
    return !held || held->settings().language == UiLanguage::En;
  };
  put_run_receive_folders(run, run.parts->settings(), *run.parts->policy);
}

}  // namespace

void start_sync_tasks(RunningSync& running, const std::shared_ptr<SyncLan>& lan,
                      const std::shared_ptr<SyncServiceParts>& parts) {
  auto run = std::make_shared<SyncRun>();
  run->parts = parts;
  run->lan = lan;
  run->paired = lan->paired_devices;
  run->state = parts->app_state.lock();
  run->capture = parts->capture.lock();
  if (parts->shell) {
    if (!run->state) run->state = parts->shell->state().find<AppState>();
    if (!run->capture) run->capture = parts->shell->state().find<CaptureRecord>();
  }
  run->node = running.node.node();
  run->own_device_id = running.device_id;
  set_up_peer_table(*run);
  // No device is connected yet: the states it gives are dropped, only the table's is kept.
  const ClipboardState clipboard = run->capture && run->capture->host
                                       ? clipboard_state_of(run->capture->host->published_status())
                                       : ClipboardState{ClipboardState::Kind::Private, std::nullopt};
  (void)broadcast_clipboard_state(*run->peers, *parts->store, run->own_device_id, clipboard, run->now(),
                                  run->offer_limits());
  if (running.node_events)
    running.node_events_task =
        runtime::spawn_abortable(*parts->runtime, run_node_events(run, std::move(running.node_events)));
  // The listener outlives this run in the shell's list; it holds the run only weakly.
  if (parts->shell) {
    parts->shell->on_event("clips:changed", [weak = std::weak_ptr<SyncRun>(run)] {
      if (auto held = weak.lock()) on_clips_changed(held);
    });
  }
  running.run = std::move(run);
}

}  // namespace qm::app
