#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"

#include "app/assignments/assignments_record.h"
#include "app/field_assist/field_assist_record.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// The result of that pick, taken out of the slot.
std::optional<PickResultSlot> take_pick_result(AssignmentsRecord& record, const std::string& pick) {
  std::lock_guard lock(record.pick_result_mutex);
  if (!record.pick_result || record.pick_result->pick_id != pick) return std::nullopt;
  std::optional<PickResultSlot> taken;
  taken.swap(record.pick_result);
  return taken;
}

}  // namespace

CommandTask field_pick_again(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string pick, call.required<std::string>("pick"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AssignmentsRecord> assignments, call.state<AssignmentsRecord>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<FieldAssistRecord> record, call.state<FieldAssistRecord>());
  auto work = [assignments, record, pick] {
    const std::optional<PickResultSlot> taken = take_pick_result(*assignments, pick);
    if (!taken || !taken->clip_id) return false;
    return request_field_assist_reply(*record, *taken->clip_id);
  };
  QM_CO_ASSIGN_OR_RETURN(const bool begun, co_await runtime::blocking(call.runtime(), work), task_failure);
  co_return begun;
}

}  // namespace qm::app
