#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "collection_set_places" {id, places}: stores where the popup shows the collection (app and site
// targets only, each once, in canonical form); true when the collection exists.
CommandTask collection_set_places(Call& call);

}  // namespace qm::app
