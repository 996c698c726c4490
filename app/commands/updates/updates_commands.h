#pragma once

// The commands of the update machinery and the build's capabilities, each with its source in this
// folder named for it and its entry in the catalogue (app/commands/program_commands.cpp). None
// reads an argument; the page follows later changes through "update:changed".

#include "app/dispatch/command_task.h"

namespace qm::app {

// "update_status": the current `UpdateStatus` ({"state":"off"} while updates are not allowed).
CommandResult update_status(Call& call);

// "update_check": looks for an update as the user asked; the status it ends in, {"state":"failed"}
// when the check failed.
CommandTask update_check(Call& call);

// "update_download": downloads and tests the pending update; its status, or the error text.
CommandTask update_download(Call& call);

// "update_restart": starts the downloaded update's installer and ends the program; null, or
// "no update downloaded", or the installer's error.
CommandResult update_restart(Call& call);

// "app_capabilities": {"channel": the build's update channel, "desktopAutostart": the Linux
// desktop's autostart entry the autostart switch writes, only when there is one, "desktop": "x11"
// on a Linux X11 desktop only, "sync": true once sync has a network to run on}.
CommandResult app_capabilities(Call& call);

}  // namespace qm::app
