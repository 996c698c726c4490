#pragma once

// How a command's body becomes a table entry. A synchronous body, which runs on the event-loop
// thread, is written as
//
//   CommandResult popup_set_sticky(Call& call);
//
// and the table names it: sync_command<&popup_set_sticky>("popup_set_sticky", CommandFamily::Popup).
// Asynchronous bodies (tasks on the runtime) are made the same way through
// dispatch/command_task.h. The wrappers answer the invoke exactly once with what the body
// returned; a body that throws answers "task failed: {}" with the exception's text.

#include <exception>
#include <string>
#include <string_view>

#include "app/dispatch/call.h"
#include "app/dispatch/command_table.h"

namespace qm::app {

using SyncBody = CommandResult (*)(Call&);

// The text of a command whose work did not complete, "task failed: {}", and that text as the
// command's answer.
std::string task_failure(std::string_view failure);
std::unexpected<std::string> task_failed(std::string_view failure);

// An error's own text (a StoreError, a json::Error), for the error map of QM_CO_ASSIGN_OR_RETURN.
template <typename E>
std::string error_text(const E& error) {
  return error.text();
}

void run_sync(Invoke&& invoke, const RuntimeSource& runtime, SyncBody body);

template <SyncBody Body>
void sync_handler(Invoke&& invoke, const RuntimeSource& runtime) {
  app::run_sync(std::move(invoke), runtime, Body);  // qualified, so that the call needs no complete result type
}

// A catalogue name whose handler is built, and one still waiting for it.
template <SyncBody Body>
constexpr CommandEntry sync_command(std::string_view name, CommandFamily family) {
  return {name, CommandKind::Sync, family, &sync_handler<Body>};
}
constexpr CommandEntry sync_command(std::string_view name, CommandFamily family) {
  return {name, CommandKind::Sync, family, nullptr};
}

namespace detail {
// What a body that threw answers; the log keeps the reason.
CommandResult thrown(std::string_view command, std::exception_ptr failure);
// Hands the body's result to the page.
void answer(Resolver& resolver, CommandResult& result);
}  // namespace detail

}  // namespace qm::app
