#pragma once

#include "app/dispatch/handlers.h"

namespace qm::app {

// "app_quit" {}: asks the shell to end the event loop with exit code 0, after which the exit path
// runs; null. When the shell cannot take the request, logs "failed to exit: {}" and takes the
// exit path at once, ending the process with exit code 0.
CommandResult app_quit(Call& call);

}  // namespace qm::app
