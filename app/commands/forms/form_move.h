#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "form_move" {id, before?}: puts the form in front of `before` (last when none, null or
// unknown) and numbers all forms anew; true when the form exists, also when `before` is itself.
CommandTask form_move(Call& call);

}  // namespace qm::app
