#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/id.h"

namespace qm {

class BlobFiles;
class ClipStore;

// Owns the payload files of clips that were deleted with an undo record. Such a file must stay
// while the record can still bring its clip back (an undone picture shows its picture); it goes
// when the record is dropped, or, for records still held, when the program exits and this owner
// goes. Thread-safe.
class PendingPayloadRemovals {
 public:
  // `store` answers which payload files stored clips use, so that a file a stored clip uses
  // again is never removed; without it nothing is checked.
  PendingPayloadRemovals(std::shared_ptr<const BlobFiles> blobs, std::shared_ptr<ClipStore> store);
  ~PendingPayloadRemovals();  // removes every file still held
  PendingPayloadRemovals(const PendingPayloadRemovals&) = delete;
  PendingPayloadRemovals& operator=(const PendingPayloadRemovals&) = delete;

  // The clip was deleted with an undo record: its file (if it has one) is kept for now.
  void hold(const Id& clip_id, const std::optional<std::string>& blob_path);
  // The undo record brought the clip back: the file belongs to the clip again.
  void release(const Id& clip_id);
  // The undo record was dropped: the clip's file goes, unless a stored clip uses it.
  void drop(const Id& clip_id);
  void drop(const std::vector<Id>& clip_ids);
  // Removes every held file (the exit clean-up); also done when the owner goes.
  void remove_all();

  bool holds(const Id& clip_id) const;

 private:
  void remove_files(const std::vector<std::string>& paths);

  std::shared_ptr<const BlobFiles> blobs_;
  std::shared_ptr<ClipStore> store_;
  mutable std::mutex mutex_;
  std::map<Id, std::string> held_;  // clip id -> stored payload path
};

}  // namespace qm
