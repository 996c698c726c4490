#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/id.h"

namespace qm::app {

// The popup's clip thumbnails (PNG bytes) by clip id, under their own lock; empty bytes remember
// that the clip has none. Emptied whole before a new entry while it holds 512. Whatever deletes
// clips takes their entries out.
class ThumbnailCache {
 public:
  static constexpr std::size_t kMostEntries = 511;

  std::optional<Bytes> find(const Id& clip) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(clip);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  void insert(const Id& clip, Bytes thumbnail) {
    std::lock_guard lock(mutex_);
    if (entries_.size() > kMostEntries && !entries_.contains(clip)) entries_.clear();
    entries_.insert_or_assign(clip, std::move(thumbnail));
  }
  void remove(const std::vector<Id>& clips) {
    std::lock_guard lock(mutex_);
    for (const Id& clip : clips) entries_.erase(clip);
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::map<Id, Bytes> entries_;
};

}  // namespace qm::app
