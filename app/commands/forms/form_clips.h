#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "form_clips" {id}: one entry {"position", "id", "clip"} per slot of the form, counted from 1;
// an empty slot, or one whose clip cannot be read, has a null clip. No such form: [].
CommandTask form_clips(Call& call);

}  // namespace qm::app
