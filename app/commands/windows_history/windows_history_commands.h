#pragma once

// The commands that bring the system's own clipboard history into the program, each with its
// source in this folder named for it and its entry in the catalogue
// (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"

namespace qm::app {

// "windows_history_status": {"enabled", "count"}, whether the system's history is on and how
// many entries it holds (the pinned ones on disk while it is off; null when not counted).
CommandTask windows_history_status(Call& call);

// "windows_history_import": {"status", "imported", "saved", "skipped", "filtered"}, the system's
// entries taken over as clips (pinned ones saved); the store's error text when storing stopped.
// "clips:changed" goes to every window before the answer whenever a clip was stored or saved.
CommandTask windows_history_import(Call& call);

}  // namespace qm::app
