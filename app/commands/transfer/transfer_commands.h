#pragma once

#include "app/dispatch/command_task.h"

namespace qm::log {
class Logger;
}  // namespace qm::log

namespace qm::app {

// The transfer commands' log, "quillmere_lib::commands::transfer".
log::Logger& transfer_log();

class Call;

// The export file: the choice of clips, rules and settings sealed under a password and saved
// where the user says.
CommandTask transfer_export(Call& call);

// The import file: picked in the open dialog (its name, or null), opened with the password (an
// unlock outcome), or let go (null).
CommandTask transfer_pick(Call& call);
CommandTask transfer_unlock(Call& call);
CommandResult transfer_forget(Call& call);

}  // namespace qm::app
