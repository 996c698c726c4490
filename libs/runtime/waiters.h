#pragma once

// The one waiting mechanism under the runtime's channels, lock and clock: tasks park in a list
// under the list's own mutex and are woken by whoever changes the state they wait on. A parked
// task is resumed on its own executor, never inside the waker. A wait supports Asio's
// cancellation: an aborted task or the loser of a timeout leaves the list at once and is resumed
// with operation_aborted, so nothing wakes it later and nothing it waited for is handed to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "runtime/task.h"

namespace qm::runtime {

class Waiters {
 public:
  Waiters();
  // A second list under the same lock as `sibling` (a channel's senders beside its receivers).
  explicit Waiters(const Waiters& sibling, std::nullptr_t);
  ~Waiters();
  Waiters(const Waiters&) = delete;
  Waiters& operator=(const Waiters&) = delete;

  // The lock of the state the waiters wait on: the owner keeps its state under it.
  std::unique_lock<std::mutex> lock();

  // Parks the calling task until it is woken. `ready_now` runs first under the lock with the
  // number this wait takes; when it says true the task goes on at once (it still passes through
  // its executor). A woken task re-checks its state: a wake says only that it may have changed.
  // Throws asio's operation_aborted when the task is cancelled while it waits.
  Task<void> wait(std::move_only_function<bool(std::uint64_t)> ready_now);
  // The same wait answering false instead of throwing when cancelled: for a wait whose
  // cancellation is the common case (a time limit's timer when the work ends first), where a
  // throw for each would cost more than the work.
  Task<bool> wait_unless_cancelled(std::move_only_function<bool(std::uint64_t)> ready_now);

  // The wakers: each is called with lock() held. False when no such waiter waits.
  bool notify_one();
  void notify_all();
  bool wake(std::uint64_t number);
  bool empty() const;
  // Destroys every parked task's resumption unrun (its frame goes with its executor); called
  // without the lock, when the executor shuts down.
  void abandon_all();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qm::runtime
