#pragma once

#include <atomic>
#include <mutex>

namespace qm::app {

class Shell;
struct AppState;

// The way out of a run, taken once whichever road gets there first: the event loop's end, a quit
// request the loop could not take, or a signal. In order: when the state exists and the system is
// not shutting down, the quit is noted and the "quit" clearing applied; then the exit clean-up.
class ExitPath {
 public:
  // Runs the steps above the first time; later calls return at once. `shutting_down` is the
  // system's shutdown state, which skips the quit note and the quit clearing.
  void run(Shell& app, bool shutting_down);
  bool done() const { return done_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> done_{false};
};

// The exit clean-up of the state: the subsystems' exit steps in the order they were added (key
// capture ends a capture in progress, capture stops the clipboard listener), then the files of
// clips deleted during the run are removed, then the stop steps run, newest first (message
// threads and watches end).
void exit_cleanup(AppState& state);

}  // namespace qm::app
