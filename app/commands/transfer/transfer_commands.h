#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

class Call;

// The export file: the choice of clips, rules and settings sealed under a password and saved
// where the user says.
CommandTask transfer_export(Call& call);

}  // namespace qm::app
