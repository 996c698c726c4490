#pragma once

// The window commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/handlers.h"

namespace qm::app {

// "app_quit" {}: asks the shell to end the event loop with exit code 0, after which the exit path
// runs; null. When the shell cannot take the request, logs "failed to exit: {}" and takes the
// exit path at once, ending the process with exit code 0.
CommandResult app_quit(Call& call);

// "theme_current" {}: the theme of the calling window, as last sent to it, or built from the
// settings and Windows' appearance when none was sent yet.
CommandResult theme_current(Call& call);

}  // namespace qm::app
