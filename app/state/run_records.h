#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace qm::app {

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

  // Held while a paste from the queue or a paste command runs; taken with try_lock.
  std::mutex paste_lock;

  // What the exit clean-up runs once, newest first: stopping the threads and watches the start
  // began. Taking them leaves none, so a second clean-up runs nothing.
  void add_stop_step(std::move_only_function<void()> step) {
    std::lock_guard lock(stop_mutex);
    stop_steps.push_back(std::move(step));
  }
  std::vector<std::move_only_function<void()>> take_stop_steps() {
    std::lock_guard lock(stop_mutex);
    return std::exchange(stop_steps, {});
  }

  // The clearing of the history when the program quits (the "quit" clear moment), once the
  // capture subsystem provides it; unset until then.
  std::function<void()> quit_clearing;

 private:
  mutable std::mutex welcome_mutex;
  bool welcome = false;
  std::mutex stop_mutex;
  std::vector<std::move_only_function<void()>> stop_steps;
};

}  // namespace qm::app
