#pragma once

#include "app/dispatch/command_table.h"
#include "app/shell/invoke.h"

namespace qm::app {

// The program's table: the whole catalogue, grouped by command family.
const CommandTable& program_command_table();

// What the program registers with the shell: dispatch_command over the program's table and the
// shared runtime.
bool invoke_handler(Invoke invoke);

}  // namespace qm::app
