#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "form_add_fields" {id, clips}: appends the clips that exist and are not in the form yet, making
// them saved; answers how many. Clips changed as well when any was added.
CommandTask form_add_fields(Call& call);

}  // namespace qm::app
