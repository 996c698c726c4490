#pragma once

// Asynchronous command bodies: tasks on the runtime, written as
//
//   CommandTask query_clips(Call& call);
//
// and named in the table with async_command<&query_clips>("query_clips", CommandFamily::Popup).
// A task answers through the same wrappers as a synchronous body (dispatch/handlers.h). This
// header names the task type only; a source that defines a body includes runtime/task.h.

#include <string_view>

#include "app/dispatch/handlers.h"
#include "runtime/task_fwd.h"

namespace qm::app {

using CommandTask = runtime::Task<CommandResult>;
using AsyncBody = CommandTask (*)(Call&);

// What a task destroyed before it answered (the runtime shut down) answers.
inline constexpr std::string_view kTaskStopped = "task failed: the runtime is shutting down";

void start_async(Invoke&& invoke, const RuntimeSource& runtime, AsyncBody body);

template <AsyncBody Body>
void async_handler(Invoke&& invoke, const RuntimeSource& runtime) {
  app::start_async(std::move(invoke), runtime, Body);  // qualified, so that the call needs no complete result type
}

// A catalogue name whose handler is built, and one still waiting for it.
template <AsyncBody Body>
constexpr CommandEntry async_command(std::string_view name, CommandFamily family) {
  return {name, CommandKind::Async, family, &async_handler<Body>};
}
constexpr CommandEntry async_command(std::string_view name, CommandFamily family) {
  return {name, CommandKind::Async, family, nullptr};
}

}  // namespace qm::app
