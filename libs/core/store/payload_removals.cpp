#include "core/store/payload_removals.h"

#include <set>

#include "base/log.h"
#include "core/crypto/blob_files.h"
#include "core/store/clip_store.h"

namespace qm {

namespace {

log::Logger& state_log() { return log::get("quillmere_lib::state"); }

}  // namespace

PendingPayloadRemovals::PendingPayloadRemovals(std::shared_ptr<const BlobFiles> blobs, std::shared_ptr<ClipStore> store)
    : blobs_(std::move(blobs)), store_(std::move(store)) {}

PendingPayloadRemovals::~PendingPayloadRemovals() { remove_all(); }

void PendingPayloadRemovals::hold(const Id& clip_id, const std::optional<std::string>& blob_path) {
  if (!blob_path) return;
  std::lock_guard guard(mutex_);
  held_[clip_id] = *blob_path;
}

void PendingPayloadRemovals::release(const Id& clip_id) {
  std::lock_guard guard(mutex_);
  held_.erase(clip_id);
}

void PendingPayloadRemovals::drop(const Id& clip_id) { drop(std::vector<Id>{clip_id}); }

void PendingPayloadRemovals::drop(const std::vector<Id>& clip_ids) {
  std::vector<std::string> paths;
  {
    std::lock_guard guard(mutex_);
    for (const Id& id : clip_ids) {
      auto it = held_.find(id);
      if (it == held_.end()) continue;
      paths.push_back(std::move(it->second));
      held_.erase(it);
    }
  }
  remove_files(paths);
}

void PendingPayloadRemovals::remove_all() {
  std::vector<std::string> paths;
  {
    std::lock_guard guard(mutex_);
    for (auto& [id, path] : held_) paths.push_back(std::move(path));
    held_.clear();
  }
  remove_files(paths);
}

bool PendingPayloadRemovals::holds(const Id& clip_id) const {
  std::lock_guard guard(mutex_);
  return held_.contains(clip_id);
}

void PendingPayloadRemovals::remove_files(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // Files that stored clips use, compared by the file they name.
  std::set<std::filesystem::path> in_use;
  if (store_) {
    auto stored = store_->blob_paths();
    if (!stored) {
      // Keep the files: the start-up sweep removes those that no clip uses.
      state_log().warn("keeping {} payload files of deleted clips: {}", paths.size(), stored.error().text());
      return;
    }
    for (const auto& path : *stored)
      if (auto file = blobs_->resolve(path)) in_use.insert(*file);
  }
  for (const auto& path : paths) {
    auto file = blobs_->resolve(path);
    if (!file || in_use.contains(*file)) continue;
    if (auto removed = blobs_->remove_blob(path); !removed)
      state_log().warn("deleting blob {} failed: {}", path, removed.error().text());
  }
}

}  // namespace qm
