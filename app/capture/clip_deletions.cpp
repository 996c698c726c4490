#include "app/capture/clip_deletions.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/capture/auto_clear.h"
#include "app/capture/capture_record.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "core/capture/pending_deletions.h"
#include "core/queue/paste_queue.h"
#include "core/store/payload_removals.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

log::Logger& popup_log() { return log::get("quillmere_lib::commands::popup"); }

// Keeps the payload file while the undo record can still bring the clip back.
void hold_payload(AppState& state, const RemovedClip& removed) {
  if (state.deleted_clip_files) state.deleted_clip_files->hold(removed.clip.id, removed.clip.blob_path);
}

void refresh_triggers(AppState& state) {
  if (state.refresh_clip_triggers) state.refresh_clip_triggers();
}

}  // namespace

bool SweepPause::wait(std::chrono::milliseconds how_long) {
  std::unique_lock lock(mutex_);
  woken_.wait_for(lock, how_long, [this] { return stopped_; });
  return !stopped_;
}

void SweepPause::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  woken_.notify_all();
}

std::expected<ClipDeleted, std::string> delete_clip_and_tidy(AppState& state, CaptureRecord& capture, const Id& clip) {
  ClipDeleted out;
  {
    std::lock_guard edits(capture.history_edit_lock);
    auto removed = state.store->remove_clip(clip);
    if (!removed) return std::unexpected(removed.error().text());
    if (!*removed) return std::unexpected(std::string("clip not found"));
    hold_payload(state, **removed);
    const Id ids[] = {clip};
    out.queue_changed = remove_deleted_from_queue(state, ids);
    const TimeMs now = state.clock->now_ms();
    auto pushed = capture.pending_deletions->push_pending_deletion(std::move(**removed), now);
    remove_deleted_clip_files(state, capture, pushed.previous);
    out.undoable = pushed.length;
    out.undo_until = now + kUndoOfferMs;
  }
  refresh_triggers(state);
  return out;
}

ClipsDeleted delete_clips_and_tidy(AppState& state, CaptureRecord& capture, std::span<const Id> clips) {
  std::lock_guard edits(capture.history_edit_lock);
  ClipsDeleted out;
  std::vector<RemovedClip> removed;
  for (auto& one : state.store->remove_each_clip(clips)) {
    if (!one) {
      out.failures.push_back(one.error().text());
    } else if (!*one) {
      out.failures.emplace_back("clip not found");
    } else {
      hold_payload(state, **one);
      removed.push_back(std::move(**one));
    }
  }
  out.deleted = removed.size();
  if (removed.empty()) return out;

  std::vector<Id> ids;
  ids.reserve(removed.size());
  for (const RemovedClip& clip : removed) ids.push_back(clip.clip.id);
  out.queue_changed = remove_deleted_from_queue(state, ids);
  // One reading for the whole call: its clips form one batch and share one deadline.
  const TimeMs now = state.clock->now_ms();
  std::vector<PendingDeletion> evicted;
  for (RemovedClip& clip : removed) {
    auto pushed = capture.pending_deletions->push_pending_deletion(std::move(clip), now);
    out.undoable = pushed.length;
    std::move(pushed.previous.begin(), pushed.previous.end(), std::back_inserter(evicted));
  }
  remove_deleted_clip_files(state, capture, evicted);
  out.undo_until = now + kUndoOfferMs;
  return out;
}

bool remove_deleted_from_queue(AppState& state, std::span<const Id> clips) {
  const bool changed = state.paste_queue && state.paste_queue->queue_remove_clips(clips);
  if (state.thumbnails) state.thumbnails->remove(std::vector<Id>(clips.begin(), clips.end()));
  return changed;
}

DeletionsUndone undo_deletions(AppState& state, CaptureRecord& capture) {
  DeletionsUndone out;
  {
    std::lock_guard edits(capture.history_edit_lock);
    const TimeMs now = state.clock->now_ms();
    std::vector<PendingDeletion> dropped = capture.pending_deletions->take_pending_deletions(now);
    std::vector<PendingDeletion> kept;
    for (PendingDeletion& entry : capture.pending_deletions->take_open_pending_deletions(now)) {
      auto restored = state.store->restore_clip(entry.removed);
      if (!restored) {
        popup_log().warn("restoring clip {} failed: {}", id_text(entry.removed.clip.id), restored.error().text());
        kept.push_back(std::move(entry));
      } else if (*restored) {
        ++out.restored;
        if (state.deleted_clip_files) state.deleted_clip_files->release(entry.removed.clip.id);
      } else {
        dropped.push_back(std::move(entry));  // its id or content is stored again
      }
    }
    out.failed = kept.size();
    capture.pending_deletions->put_back_pending_deletions(std::move(kept));
    remove_deleted_clip_files(state, capture, dropped);
  }
  if (out.restored > 0) refresh_triggers(state);
  return out;
}

void expire_pending_deletions(AppState& state, CaptureRecord& capture) {
  for (;;) {
    if (!capture.deletion_sweep_pause(kDeletionSweepPause)) return;  // the program ends
    remove_deleted_clip_files(state, capture, capture.pending_deletions->take_pending_deletions(state.clock->now_ms()));
    if (!capture.pending_deletions->empty()) continue;
    capture.deletion_expiry_running.store(false);
    // A deletion that came just now may have seen the flag still set and started no sweeper.
    if (capture.pending_deletions->empty()) return;
    if (capture.deletion_expiry_running.exchange(true)) return;  // another sweeper took over
  }
}

void schedule_deletion_expiry(runtime::Runtime& runtime, std::shared_ptr<AppState> state,
                              std::shared_ptr<CaptureRecord> capture) {
  if (!state || !capture || !capture->deletion_sweep_pause) return;
  if (capture->deletion_expiry_running.exchange(true)) return;
  const bool posted = runtime.post_blocking([state, capture] { expire_pending_deletions(*state, *capture); });
  if (!posted) capture->deletion_expiry_running.store(false);
}

void drop_pending_deletions_at_exit(AppState& state, CaptureRecord& capture) {
  if (!capture.pending_deletions) return;
  remove_deleted_clip_files(state, capture, capture.pending_deletions->take_all_pending_deletions());
}

}  // namespace qm::app
