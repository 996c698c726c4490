#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// "forms" {}: every form in list order, the icons of the programs among their places cached
// first; or the store's error text.
CommandTask forms(Call& call);

}  // namespace qm::app
