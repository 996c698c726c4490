#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "core/store/clips/removed_clip.h"

namespace qm {

// One deleted clip kept for undo, with the time it was deleted.
struct PendingDeletion {
  RemovedClip removed;
  TimeMs deleted_at = 0;
};

// Deletions close together form one batch, undone together: a batch stays open 12 s from its
// newest deletion.
inline constexpr TimeMs kDeletionBatchWindowMs = 12'000;

class PendingDeletions {
 public:
  struct Pushed {
    std::size_t length = 0;
    std::vector<PendingDeletion> previous;  // the batch this deletion closed, for good
  };
  Pushed push_pending_deletion(RemovedClip removed, TimeMs deleted_at);
  // The batch when it is over at `now`; nothing while it is still open.
  std::vector<PendingDeletion> take_pending_deletions(TimeMs now);
  // The whole list, open batch or not, leaving it empty: a clear of the history ends every undo.
  std::vector<PendingDeletion> take_all_pending_deletions();
  // The batch while it is still open at `now`, leaving the list empty; nothing once it is over.
  std::vector<PendingDeletion> take_open_pending_deletions(TimeMs now);
  // Entries an undo could not restore yet, back at the front with their deletion times.
  void put_back_pending_deletions(std::vector<PendingDeletion> entries);
  bool empty() const;

 private:
  // Not empty and less than 12 whole seconds past the newest entry (a clock set back counts as
  // past the window).
  bool fresh_at(TimeMs at) const;

  mutable std::mutex mutex_;
  std::vector<PendingDeletion> entries_;
};

}  // namespace qm
