#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "form_set_fields" {id, expected, fields}: replaces the form's slots with `fields` only while the
// stored ones still equal `expected`; answers {"applied", "form"} with the form as it now stands,
// or null when no form has the id. Only an applied change tells the windows.
CommandTask form_set_fields(Call& call);

}  // namespace qm::app
