#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"

#include "app/field_assist/field_assist_record.h"

namespace qm::app {

CommandResult field_pick_dim(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool dimmed, call.required<bool>("dimmed"));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<FieldAssistRecord> record, call.state<FieldAssistRecord>());
  (void)post_field_assist(*record, assist_event::PickDim{static_cast<std::uint8_t>(dimmed ? 1 : 0)});
  return nullptr;
}

}  // namespace qm::app
