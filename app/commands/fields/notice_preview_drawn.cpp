#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"

#include "app/field_assist/field_assist_record.h"

namespace qm::app {

CommandResult notice_preview_drawn(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::uint64_t showing, call.required<std::uint64_t>("showing"));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<FieldAssistRecord> record, call.state<FieldAssistRecord>());
  // The moment on the clock of the key events the accept key's wait compares it with.
  (void)post_field_assist(*record, assist_event::PreviewDrawn{showing, record->tick_count()});
  return nullptr;
}

}  // namespace qm::app
