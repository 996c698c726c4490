#include "app/assignments/install_assignments.h"

#include <memory>

#include "app/shell/state_store.h"

namespace qm::app {

void install_assignments(StateStore& records, AssignmentsParts parts) {
  auto record = std::make_shared<AssignmentsRecord>();
  record->parts = std::move(parts);
  records.manage<AssignmentsRecord>(std::move(record));
}

}  // namespace qm::app
