#pragma once

// The popup's commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"

namespace qm::app {

// "query_clips" {query, textLimit}: one page of clips as list items, or the store's error text.
CommandTask query_clips(Call& call);

}  // namespace qm::app
