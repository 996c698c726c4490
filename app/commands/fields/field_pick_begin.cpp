#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"

#include "app/dispatch/id_argument.h"
#include "app/field_assist/field_assist_record.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask field_pick_begin(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<FieldAssistRecord> record, call.state<FieldAssistRecord>());
  auto work = [record, id] { return request_field_assist_reply(*record, id); };
  QM_CO_ASSIGN_OR_RETURN(const bool begun, co_await runtime::blocking(call.runtime(), work), task_failure);
  co_return begun;
}

}  // namespace qm::app
