#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/id.h"

namespace qm::runtime {
class Runtime;
}

namespace qm::app {

struct AppState;
struct CaptureRecord;

// How long the page offers the undo after a deletion. The batch itself stays undoable until its
// newest deletion is 12 s old, so an undo pressed at the last moment still works.
inline constexpr TimeMs kUndoOfferMs = 10'000;
// The sweeper's pause between two looks at the undo list.
inline constexpr std::chrono::milliseconds kDeletionSweepPause{13'000};

// The sweeper's wait between rounds, cut short for good by the program's end; false then.
class SweepPause {
 public:
  bool wait(std::chrono::milliseconds how_long);
  void stop();

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopped_ = false;
};

// One clip deleted with undo.
struct ClipDeleted {
  bool queue_changed = false;
  std::size_t undoable = 0;  // the undo batch's length after this deletion
  TimeMs undo_until = 0;     // the deletion's clock reading plus 10 s
};

// Several clips deleted with undo.
struct ClipsDeleted {
  std::vector<std::string> failures;  // one message per id that was not removed, in id order
  std::size_t deleted = 0;
  std::size_t undoable = 0;  // 0 when nothing was removed
  TimeMs undo_until = 0;     // 0 when nothing was removed
  bool queue_changed = false;
};

struct DeletionsUndone {
  std::size_t restored = 0;
  std::size_t failed = 0;  // kept in the undo list for a later try
};

// These run on a blocking-pool thread. Each holds the history edit lock for its store changes;
// the store's, the queue's, the thumbnails' and the undo list's own locks are taken in turn
// inside it, never one within another.

// Deletes the clip, keeping what an undo needs; "clip not found" or the store's error text. The
// clip's triggers are read again once the lock is released.
std::expected<ClipDeleted, std::string> delete_clip_and_tidy(AppState& state, CaptureRecord& capture, const Id& clip);

// Deletes the clips one by one (one store transaction each) into one undo batch with one clock
// reading; a failure does not stop the others. Does not read the triggers again: its callers do
// when anything was deleted.
ClipsDeleted delete_clips_and_tidy(AppState& state, CaptureRecord& capture, std::span<const Id> clips);

// The clips' paste-queue entries (one notice to the queue's listeners) and their thumbnails;
// whether the queue changed.
bool remove_deleted_from_queue(AppState& state, std::span<const Id> clips);

// Puts the open batch back; an expired one, and entries whose id or content is stored again,
// lose their files. Entries the store failed on stay for a later try.
DeletionsUndone undo_deletions(AppState& state, CaptureRecord& capture);

// Makes sure one sweeper runs on the blocking pool while deletions are pending: every 13 s it
// drops an expired batch with its files, and it ends when the list is empty or the program ends.
void schedule_deletion_expiry(runtime::Runtime& runtime, std::shared_ptr<AppState> state,
                              std::shared_ptr<CaptureRecord> capture);

// The sweeper's body, on the calling thread.
void expire_pending_deletions(AppState& state, CaptureRecord& capture);

// What the program's end does with the undo list: every entry's received files go (their
// payload files go with the deleted clips' files).
void drop_pending_deletions_at_exit(AppState& state, CaptureRecord& capture);

}  // namespace qm::app
