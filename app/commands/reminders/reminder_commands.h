#pragma once

// The reminder card's three commands, each with its source in this folder named for it and its
// entry in the catalogue (app/commands/program_commands.cpp). `id` is the reminder's, which is
// its assignment's: a text that is no id answers "invalid assignment id {}".

#include "app/dispatch/command_task.h"
#include "app/dispatch/handlers.h"

namespace qm::app {

// "reminder_open_popup" {}: on the event loop, reminders no longer allowed empty the list; the
// popup opens by its placement setting unless it is on screen (it takes the reminders as it
// opens). null; the shell's error when the job cannot be posted.
CommandResult reminder_open_popup(Call& call);

// "reminder_close" {id}: the pending reminder's clip leaves the list with every reminder of it,
// each marked as handled; with reminders no longer allowed the list empties. null.
CommandResult reminder_close(Call& call);

// "reminder_queue" {id}: the assignment's clip joins the paste queue (unless it is there) with its
// toast, and its reminders are handled. Reminders switched off by policy or setting, or an
// assignment that lost its reminder, toast so instead. null, or the store's error.
CommandTask reminder_queue(Call& call);

}  // namespace qm::app
