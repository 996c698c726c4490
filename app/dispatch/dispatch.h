#pragma once

#include "app/dispatch/command_table.h"
#include "app/shell/invoke.h"

namespace qm::app {

// Hands the invoke to the handler of its command, found by exact name, and returns true; the
// handler answers it, at once or from its task. A name without a built handler releases the
// invoke unanswered and returns false, so the shell answers "Command {} not found". Looks at
// nothing else first: commands that must refuse a caller or a state do so themselves.
bool dispatch_command(Invoke&& invoke, const CommandTable& table, const RuntimeSource& runtime);

}  // namespace qm::app
