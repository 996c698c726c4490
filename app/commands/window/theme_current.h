#pragma once

#include "app/dispatch/handlers.h"

namespace qm::app {

// "theme_current" {}: the theme of the calling window, as last sent to it, or built from the
// settings and Windows' appearance when none was sent yet.
CommandResult theme_current(Call& call);

}  // namespace qm::app
