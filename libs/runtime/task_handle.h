#pragma once

// A task that can be stopped from outside: the node's accept loop, a session's reader and
// writer. Only the task type's declaration is needed here, so records may hold handles.

#include <memory>
#include <source_location>

#include "runtime/runtime.h"
#include "runtime/task_fwd.h"

namespace qm::runtime {

class TaskHandle {
 public:
  TaskHandle() = default;  // a handle of no task: aborting it does nothing

  // Ends the task at its pending wait (or its next one): the wait does not return, nothing
  // after it runs, and the destructors of what the task holds run. Any thread; idempotent.
  void abort() const;
  // True once the task has ended, aborted or not.
  bool finished() const;

  struct State;
  explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// Starts `task` as spawn() does, with a handle to abort it. Refused once the runtime is shutting
// down: the task is destroyed unstarted and the handle reads finished. An exception other than
// the abort escaping the task is a panic at `where`.
TaskHandle spawn_abortable(Runtime& runtime, Task<void> task,
                           std::source_location where = std::source_location::current());

}  // namespace qm::runtime
