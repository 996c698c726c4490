#pragma once

#include "app/assignments/assignments_record.h"

namespace qm::app {

class StateStore;

// Registers the assignments' record with the ports its commands read programs and pages through.
void install_assignments(StateStore& records, AssignmentsParts parts);

}  // namespace qm::app
