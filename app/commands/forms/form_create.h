#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "form_create" {name}: the new form, last in the list, or null (no event) when the cleaned name
// is empty.
CommandTask form_create(Call& call);

}  // namespace qm::app
