#include "core/capture/pending_deletions.h"

#include <iterator>
#include <utility>

namespace qm {

bool PendingDeletions::fresh_at(TimeMs at) const {
  if (entries_.empty()) return false;
  const TimeMs age = at - entries_.back().deleted_at;
  return age >= 0 && age < kDeletionBatchWindowMs;
}

PendingDeletions::Pushed PendingDeletions::push_pending_deletion(RemovedClip removed, TimeMs deleted_at) {
  std::lock_guard lock(mutex_);
  Pushed pushed;
  if (!fresh_at(deleted_at)) pushed.previous = std::exchange(entries_, {});
  entries_.push_back({std::move(removed), deleted_at});
  pushed.length = entries_.size();
  return pushed;
}

std::vector<PendingDeletion> PendingDeletions::take_pending_deletions(TimeMs now) {
  std::lock_guard lock(mutex_);
  if (fresh_at(now)) return {};
  return std::exchange(entries_, {});
}

std::vector<PendingDeletion> PendingDeletions::take_all_pending_deletions() {
  std::lock_guard lock(mutex_);
  return std::exchange(entries_, {});
}

std::vector<PendingDeletion> PendingDeletions::take_open_pending_deletions(TimeMs now) {
  std::lock_guard lock(mutex_);
  if (!fresh_at(now)) return {};
  return std::exchange(entries_, {});
}

void PendingDeletions::put_back_pending_deletions(std::vector<PendingDeletion> entries) {
  if (entries.empty()) return;
  std::lock_guard lock(mutex_);
  entries.insert(entries.end(), std::make_move_iterator(entries_.begin()), std::make_move_iterator(entries_.end()));
  entries_ = std::move(entries);
}

bool PendingDeletions::empty() const {
  std::lock_guard lock(mutex_);
  return entries_.empty();
}

}  // namespace qm
