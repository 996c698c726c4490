#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"

#include "app/field_assist/field_assist_record.h"

namespace qm::app {

CommandResult notice_preview_drawn(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::uint64_t showing, call.required<std::uint64_t>("showing"));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<FieldAssistRecord> record, call.state<FieldAssistRecord>());
  // The moment as a tick count: milliseconds of the record's clock, in 32 bits.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record->steady_now().time_since_epoch());
  (void)post_field_assist(*record, assist_event::PreviewDrawn{showing, static_cast<std::uint32_t>(ms.count())});
  return nullptr;
}

}  // namespace qm::app
