#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "form_rename" {id, name}: true when the form's name changed; false for an empty cleaned name or
// an unknown form.
CommandTask form_rename(Call& call);

}  // namespace qm::app
