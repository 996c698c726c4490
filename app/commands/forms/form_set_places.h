#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "form_set_places" {id, places}: stores where the form is offered (app and site targets only,
// each once, in canonical form); true when the form exists. Offering it anywhere is refused while
// group policy disables assignments; clearing its places never is.
CommandTask form_set_places(Call& call);

}  // namespace qm::app
