#include "app/capture/auto_clear.h"

#include <array>
#include <mutex>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "base/json/read.h"
#include "base/log.h"
#include "core/capture/capture_host.h"
#include "core/capture/pending_deletions.h"
#include "core/crypto/blob_files.h"
#include "core/queue/paste_queue.h"
#include "core/settings/settings_store.h"
#include "core/store/payload_removals.h"
#include "core/store/received_files.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/session_watch/session_watch.h"

namespace qm::app {

namespace {

log::Logger& auto_clear_log() { return log::get("quillmere_lib::auto_clear"); }

constexpr std::array<std::string_view, 5> kReasonNames{"Quit", "Lock", "SignOut", "Sleep", "SystemEnd"};

AppSettings settings_copy(const AppState& state) {
  return state.settings ? state.settings->current_settings() : AppSettings{};
}

void clips_changed(const CaptureRecord& capture) {
  // A failed emit is dropped: the pages query again at the next change.
  if (capture.shell) (void)capture.shell->emit(EventTarget::all(), "clips:changed", nullptr);
}

std::vector<std::string> listed_files(const Clip& clip) {
  if (clip.kind != ClipKind::Files) return {};
  auto node = json::parse(clip.content, {.positions = false});
  if (!node) return {};
  auto list = json::read_string_list(*node);
  return list ? std::move(*list) : std::vector<std::string>{};
}

}  // namespace

std::string_view clear_reason_name(ClearReason reason) { return kReasonNames[static_cast<std::size_t>(reason)]; }

bool moment_chosen(ClearReason reason, const std::optional<ClearMoments>& moments) {
  if (!moments) return false;
  switch (reason) {
    case ClearReason::Quit: return moments->quit;
    case ClearReason::Lock:
    case ClearReason::SignOut: return moments->lock_or_sign_out;
    case ClearReason::Sleep: return moments->sleep;
    case ClearReason::SystemEnd: return moments->shutdown && moments->restart;
  }
  return false;
}

void on_session_event(AppState& state, CaptureRecord& capture, platform::SessionEvent event) {
  using platform::SessionEvent;
  switch (event) {
    case SessionEvent::kLock: return session_end_hook(state, capture, ClearReason::Lock);
    case SessionEvent::kSignOut:
      capture.run_end->write_run_end_note(RunEnd::SignOut);
      return session_end_hook(state, capture, ClearReason::SignOut);
    case SessionEvent::kSystemEnd:
      capture.run_end->write_run_end_note(RunEnd::SystemEnd);
      return session_end_hook(state, capture, ClearReason::SystemEnd);
    case SessionEvent::kSleep: return session_end_hook(state, capture, ClearReason::Sleep);
    case SessionEvent::kResume: return;
  }
}

void session_end_hook(AppState& state, CaptureRecord& capture, ClearReason reason) {
  if (!moment_chosen(reason, settings_copy(state).clear_moments)) return;
  clear_history_at_session_end(state, capture, clear_reason_name(reason));
}

void clear_received_files_of_clips(const CaptureRecord& capture, const std::vector<Clip>& clips) {
  const std::filesystem::path received = capture.data_dir / "received";
  for (const Clip& clip : clips) remove_received_files(received, listed_files(clip));
}

void remove_deleted_clip_files(AppState& state, const CaptureRecord& capture,
                               const std::vector<PendingDeletion>& deletions) {
  const std::filesystem::path received = capture.data_dir / "received";
  std::vector<Id> ids;
  ids.reserve(deletions.size());
  for (const PendingDeletion& deletion : deletions) {
    remove_received_files(received, listed_files(deletion.removed.clip));
    ids.push_back(deletion.removed.clip.id);
  }
  if (state.deleted_clip_files) state.deleted_clip_files->drop(ids);
}

void clear_history_at_session_end(AppState& state, CaptureRecord& capture, std::string_view reason) {
  {
    std::lock_guard edits(capture.history_edit_lock);
    auto cleared = state.store->clear_history(true);
    if (!cleared) {
      auto_clear_log().warn("emptying the history failed ({}): {}", reason, cleared.error().text());
      return;
    }
    if (state.paste_queue) state.paste_queue->paste_queue_clear();
    if (capture.pending_deletions)
      remove_deleted_clip_files(state, capture, capture.pending_deletions->take_all_pending_deletions());
    std::vector<Id> ids;
    ids.reserve(cleared->size());
    for (const Clip& clip : *cleared) ids.push_back(clip.id);
    if (state.thumbnails) state.thumbnails->remove(ids);
    clear_received_files_of_clips(capture, *cleared);
    for (const Clip& clip : *cleared) {
      if (!clip.blob_path || !state.blob_files) continue;
      if (auto removed = state.blob_files->remove_blob(*clip.blob_path); !removed)
        log::get("quillmere_lib::tray").warn("deleting blob {} failed: {}", *clip.blob_path, removed.error().text());
    }
    clips_changed(capture);
  }
  auto_clear_log().info("history emptied: {}", reason);
}

void apply_retention_at_start(AppState& state, CaptureRecord& capture) {
  auto removed = capture.host->apply_retention(settings_copy(state).max_clips);
  log::Logger& startup = log::get("quillmere_lib::startup");
  if (!removed) {
    startup.warn("applying the retention limits failed: {}", removed.error().text());
    return;
  }
  if (*removed == 0) return;
  startup.info("retention removed {} clip(s)", *removed);
  clips_changed(capture);
}

}  // namespace qm::app
