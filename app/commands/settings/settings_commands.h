#pragma once

// The settings commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/handlers.h"

namespace qm::app {

// "get_settings" {}: the settings view the pages show, built afresh.
CommandResult get_settings(Call& call);

}  // namespace qm::app
