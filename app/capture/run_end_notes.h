#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "core/capture/run_end_note.h"

namespace qm::app {

// The run-end note of this run ("run-end.json" in the data folder) and whether the start has
// judged the previous run yet. The start-up thread, the session watch and the exit path all write
// the note; their writes are serialised, since each goes through the one "run-end.json.tmp" and
// two at once could rename a mix of both. The last writer wins.
class RunEndNotes {
 public:
  RunEndNotes(std::filesystem::path data_dir, std::string version);

  const std::filesystem::path& path() const { return path_; }
  const std::string& version() const { return version_; }

  // Writes the note with the time now and this program's version; a failure is logged as a
  // warning and the old note (or a ".tmp" file) may stay.
  void write_run_end_note(RunEnd end);

  // Set once, after the start wrote its "running" note (or failed to); never reset.
  void set_previous_run_checked();
  bool previous_run_checked() const { return checked_.load(); }
  // Waits at most `how_long` for it; whether it is set.
  bool wait_previous_run_checked(std::chrono::milliseconds how_long);

 private:
  const std::filesystem::path path_;
  const std::string version_;
  std::mutex write_mutex_;
  std::atomic<bool> checked_{false};
  std::mutex checked_mutex_;
  std::condition_variable checked_cv_;
};

}  // namespace qm::app
