#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "form_delete" {id}: true when the form was deleted with its slots; its clips stay as they are.
CommandTask form_delete(Call& call);

}  // namespace qm::app
