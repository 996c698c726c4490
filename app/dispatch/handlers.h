#pragma once

// How a command's body becomes a table entry. A command family writes its bodies as
//
//   CommandResult popup_set_sticky(Call& call);      // synchronous: runs on the event-loop thread
//   CommandTask query_clips(Call& call);             // asynchronous: a task on the runtime
//
// and the table names them: sync_command<&popup_set_sticky>("popup_set_sticky", 7). The
// wrappers answer the invoke exactly once with what the body returned; a body that throws
// answers "task failed: {}" with the exception's text.

#include <string>
#include <string_view>

#include "app/dispatch/call.h"
#include "app/dispatch/command_table.h"
#include "base/json/write.h"  // bodies build their answers as JSON values
#include "runtime/task.h"

namespace qm::app {

using CommandTask = runtime::Task<CommandResult>;
using SyncBody = CommandResult (*)(Call&);
using AsyncBody = CommandTask (*)(Call&);

// The answer of a command whose blocking work did not complete: "task failed: {}".
std::unexpected<std::string> task_failed(std::string_view failure);

// What a task destroyed before it answered (the runtime shut down) answers.
inline constexpr std::string_view kTaskStopped = "task failed: the runtime is shutting down";

void run_sync(Invoke&& invoke, const RuntimeSource& runtime, SyncBody body);
void start_async(Invoke&& invoke, const RuntimeSource& runtime, AsyncBody body);

template <SyncBody Body>
void sync_handler(Invoke&& invoke, const RuntimeSource& runtime) {
  run_sync(std::move(invoke), runtime, Body);
}

template <AsyncBody Body>
void async_handler(Invoke&& invoke, const RuntimeSource& runtime) {
  start_async(std::move(invoke), runtime, Body);
}

// A catalogue name whose handler is built, and one still waiting for it.
template <SyncBody Body>
constexpr CommandEntry sync_command(std::string_view name, std::uint8_t subsystem) {
  return {name, CommandKind::Sync, subsystem, &sync_handler<Body>};
}
constexpr CommandEntry sync_command(std::string_view name, std::uint8_t subsystem) {
  return {name, CommandKind::Sync, subsystem, nullptr};
}
template <AsyncBody Body>
constexpr CommandEntry async_command(std::string_view name, std::uint8_t subsystem) {
  return {name, CommandKind::Async, subsystem, &async_handler<Body>};
}
constexpr CommandEntry async_command(std::string_view name, std::uint8_t subsystem) {
  return {name, CommandKind::Async, subsystem, nullptr};
}

}  // namespace qm::app
