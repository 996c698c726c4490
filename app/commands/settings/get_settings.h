#pragma once

#include "app/dispatch/handlers.h"

namespace qm::app {

// "get_settings" {}: the settings view the pages show, built afresh.
CommandResult get_settings(Call& call);

}  // namespace qm::app
