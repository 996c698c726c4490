#pragma once

// The library's commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"

namespace qm::app {

// "collection_set_places" {id, places}: stores where the popup shows the collection (app and site
// targets only, each once, in canonical form); true when the collection exists.
CommandTask collection_set_places(Call& call);

}  // namespace qm::app
