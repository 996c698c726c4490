#include "app/capture/install_capture.h"

#include <memory>

#include "app/capture/auto_clear.h"
#include "app/capture/capture_follow_ups.h"
#include "app/capture/clip_deletions.h"
#include "app/capture/run_end_notes.h"
#include "app/capture/capture_record.h"
#include "app/capture/start_capture.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "core/capture/capture_host.h"
#include "core/capture/pending_deletions.h"
#include "core/capture/privacy_filter.h"
#include "core/clipboard/clip_platform.h"
#include "core/crypto/blob_files.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

void install_capture(Shell& app, AppState& state, StateStore& records, const std::filesystem::path& data_dir,
                     std::string version, std::function<void(const DiscardNotice&)> show_discard_toast) {
  std::shared_ptr<const PolicyReader> policy = state.platform ? state.platform->policy : nullptr;
  auto host = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), state.store,
                                                               state.blob_files, state.settings, policy, state.clock});
  auto capture = std::make_shared<CaptureRecord>();
  capture->host = host;
  capture->data_dir = data_dir;
  capture->pending_deletions = std::make_shared<PendingDeletions>();
  capture->run_end = std::make_shared<RunEndNotes>(data_dir, std::move(version));
  capture->shell = &app;
  auto sweep_pause = std::make_shared<SweepPause>();
  capture->deletion_sweep_pause = [sweep_pause](std::chrono::milliseconds pause) { return sweep_pause->wait(pause); };
  records.manage<CaptureRecord>(capture);
  // The sweeper stops waiting, and deletions nobody can undo any more lose their received files;
  // their payload files go with the deleted clips' files after the exit steps.
  state.run->add_exit_step([sweep_pause, weak_state = std::weak_ptr(records.find<AppState>()),
                            weak = std::weak_ptr(capture)] {
    sweep_pause->stop();
    auto held = weak_state.lock();
    auto held_capture = weak.lock();
    if (held && held_capture) drop_pending_deletions_at_exit(*held, *held_capture);
  });

  std::shared_ptr<ClipPlatform> clipboard = state.platform ? state.platform->clipboard : nullptr;
  // Capture stops first and a read under way finishes, so nothing is stored after the clearing;
  // the quit is noted next, so a clear cut short still leaves the next start its reason.
  state.run->quit_clearing = [weak_state = std::weak_ptr(records.find<AppState>()), weak = std::weak_ptr(capture),
                              clipboard] {
    if (clipboard) clipboard->stop_clipboard_listener();
    auto held = weak_state.lock();
    auto held_capture = weak.lock();
    if (!held || !held_capture) return;
    held_capture->run_end->write_run_end_note(RunEnd::Quit);
    session_end_hook(*held, *held_capture, ClearReason::Quit);
  };

  CaptureFollowUps follow_ups;
  capture->queue_copy = follow_ups.queue_copy;
  // The shell owns the records, and with them the capture host, so it outlives the host's listeners.
  follow_ups.shell = std::shared_ptr<Shell>(std::shared_ptr<Shell>{}, &app);
  follow_ups.queue = state.paste_queue;
  follow_ups.settings = state.settings;
  follow_ups.show_discard_toast = std::move(show_discard_toast);
  follow_ups.clear_received_files = [weak = std::weak_ptr(capture)](const std::vector<Clip>& clips) {
    if (auto held = weak.lock()) clear_received_files_of_clips(*held, clips);
  };
  if (state.app_icon_for_process) {
    follow_ups.cache_app_icon = [request = state.app_icon_for_process](const Clip& clip) {
      if (clip.source_app) request(*clip.source_app, clip.source_exe);
    };
  }
  register_capture_follow_ups(*host, follow_ups);

  if (!clipboard) return;
  (void)start_capture(*clipboard, host);  // a failure is logged inside
  state.run->add_exit_step([clipboard] { clipboard->stop_clipboard_listener(); });
}

}  // namespace qm::app
