#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/id.h"

namespace qm::app {

// The last paste from the queue that may be put back: a picture or file list pasted by
// paste-next, for 29 whole seconds and until the next paste-next starts.
struct LastQueuePaste {
  std::uint64_t paste_counter = 0;
  std::uint64_t number = 0;          // the counter's value at the recorded paste: the put-back token
  std::optional<TimeMs> pasted_at;   // on the application clock; none: nothing to put back
  Id clip;
};

// The application state's mutable records that several threads share, each behind its own lock.
struct RunRecords {
  // Show the welcome page at start: the welcome switch was given or the welcome is not done.
  bool welcome_pending() const {
    std::lock_guard lock(welcome_mutex);
    return welcome;
  }
  void set_welcome_pending(bool pending) {
    std::lock_guard lock(welcome_mutex);
    welcome = pending;
  }

  // Held for a whole paste (the popup's, the queue's, field assist's), the restore delay included.
  std::mutex paste_lock;
  // One paste from the queue or one form queued field by field at a time; taken with try_lock,
  // so a paste-next press during a running one is refused, not queued.
  std::mutex queue_paste_lock;
  // Read and changed only under its lock, never held with the queue's.
  std::mutex last_queue_paste_lock;
  LastQueuePaste last_queue_paste;

  using Step = std::move_only_function<void()>;

  // What the exit clean-up runs first, once and in the order the subsystems' install steps added
  // them: each lets go of what reaches other programs (a capture of the keys, the clipboard
  // listener). Then the deleted clips' files go, then the stop steps run.
  void add_exit_step(Step step) { add(exit_steps, std::move(step)); }
  std::vector<Step> take_exit_steps() { return take(exit_steps); }

  // What the exit clean-up runs last, once, newest first: stopping the threads and watches the
  // start began. Taking either list leaves it empty, so a second clean-up runs nothing.
  void add_stop_step(Step step) { add(stop_steps, std::move(step)); }
  std::vector<Step> take_stop_steps() { return take(stop_steps); }

  // What the exit path does when the program quits while the system is not shutting down: the
  // run-end note says so and the "quit" clear moment applies. Set by capture's install step.
  std::function<void()> quit_clearing;

 private:
  mutable std::mutex welcome_mutex;
  bool welcome = false;

  void add(std::vector<Step>& steps, Step step) {
    std::lock_guard lock(steps_mutex);
    steps.push_back(std::move(step));
  }
  std::vector<Step> take(std::vector<Step>& steps) {
    std::lock_guard lock(steps_mutex);
    return std::exchange(steps, {});
  }

  std::mutex steps_mutex;
  std::vector<Step> exit_steps;
  std::vector<Step> stop_steps;
};

}  // namespace qm::app
