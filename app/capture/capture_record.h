#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace qm {
class CaptureHost;
class PendingDeletions;
}  // namespace qm

namespace qm::app {

class QueueCopyWait;
class RunEndNotes;
class Shell;

// Capture's record: the capture host that the clipboard listener feeds and that every clip the
// program makes passes through, with the follow-ups the install step hung on it; the history's
// edits that must not interleave; the run-end note.
struct CaptureRecord {
  static constexpr std::string_view kStateName = "the capture state";

  std::shared_ptr<CaptureHost> host;
  // The data folder: "run-end.json" and the "received" folder live there.
  std::filesystem::path data_dir;
  // Deleting clips, the undoable clear, restoring deleted clips and the automatic clear hold it
  // around their store changes, taken before any other lock.
  std::mutex history_edit_lock;
  // Deleted clips that can still be brought back, under their own lock.
  std::shared_ptr<PendingDeletions> pending_deletions;
  // True while a sweeper of the undo list runs or is about to; swapped, never locked.
  std::atomic<bool> deletion_expiry_running{false};
  // The sweeper's pause between rounds; false when the program ends and the sweeper stops.
  // Unset: no sweeper runs, and expired batches go with the next deletion, undo or the exit.
  std::function<bool(std::chrono::milliseconds)> deletion_sweep_pause;
  std::shared_ptr<RunEndNotes> run_end;
  // The pause between two entries the history import writes back, on the desktop's clock.
  std::function<void(std::chrono::milliseconds)> history_write_pause;
  // The copy-to-queue action's wait, which the stored-clip and refused-copy listeners answer.
  std::shared_ptr<QueueCopyWait> queue_copy;
  // Where "clips:changed" goes; the shell owns the records, this one among them.
  Shell* shell = nullptr;
};

}  // namespace qm::app
