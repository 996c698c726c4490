#pragma once

// The commands of the assignments, each with its source in this folder named for it and its
// entry in the catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"

namespace qm::app {

// "assignment_suggestions": {"openSites", "apps", "sites"}, what the assign dialog offers: the
// sites shown in browser windows now, the programs with a window and those clips came from
// lately, and the sites clips came from, most clips first; the store's error text on failure.
CommandTask assignment_suggestions(Call& call);

// "installed_apps": the installed programs that are not among the suggested ones, as app entries;
// the list is made once per run by the first call.
CommandTask installed_apps(Call& call);

// "default_browser": {"name", "iconId"} of the program that opens web links, or null.
CommandTask default_browser(Call& call);

}  // namespace qm::app
