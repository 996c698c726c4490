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

// The opened file's chosen parts taken into this installation (an import outcome), and how many
// stored clips the file's stricter limits would remove (a prune estimate).
CommandTask transfer_import(Call& call);
CommandTask transfer_prune_count(Call& call);

// The log folder's newest text as a ZIP archive of at most 1 MiB, saved where the user says.
CommandTask logs_export(Call& call);

}  // namespace qm::app
