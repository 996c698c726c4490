#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"

#include "app/assignments/assignments_record.h"

namespace qm::app {

CommandResult field_pick_discard(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::string pick, call.required<std::string>("pick"));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AssignmentsRecord> record, call.state<AssignmentsRecord>());
  std::lock_guard lock(record->pick_result_mutex);
  if (record->pick_result && record->pick_result->pick_id == pick) record->pick_result.reset();
  return nullptr;
}

}  // namespace qm::app
