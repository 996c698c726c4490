#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "query_clips" {query, textLimit}: one page of clips as list items, or the store's error text.
CommandTask query_clips(Call& call);

}  // namespace qm::app
