#pragma once

#include <atomic>

namespace qm::testing {

// A disk that can fill up: while it exists, connections opened afterwards go through a wrapper of
// the system's SQLite file layer whose writes fail as on a full disk (SQLITE_FULL) and whose
// write-ahead log index cannot be created or grown (SQLITE_IOERR_SHMSIZE) while `set_full(true)`.
// Connections opened through it must be closed before it goes.
class FullDiskVfs {
 public:
  FullDiskVfs();
  ~FullDiskVfs();
  FullDiskVfs(const FullDiskVfs&) = delete;
  FullDiskVfs& operator=(const FullDiskVfs&) = delete;

  void set_full(bool full) { full_ = full; }
  bool full() const { return full_; }

 private:
  std::atomic<bool> full_{false};
};

}  // namespace qm::testing
