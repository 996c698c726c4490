#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"

#include "app/field_assist/field_assist_record.h"

namespace qm::app {

CommandResult field_pick_close(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<FieldAssistRecord> record, call.state<FieldAssistRecord>());
  (void)post_field_assist(*record, assist_event::PickClose{true});
  return nullptr;
}

}  // namespace qm::app
