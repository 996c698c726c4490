#include "app/commands/reminders/reminder_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "app/windows/notice/popup_reminders.h"
#include "app/windows/notice/reminder_card.h"

namespace qm::app {

CommandResult reminder_close(Call& call) {
  QM_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "assignment"));
  QM_ASSIGN_OR_RETURN(auto state, call.state<AppState>());
  QM_ASSIGN_OR_RETURN(auto notice, call.state<NoticeRecord>());
  if (!reminders_allowed(*state)) {
    (void)clear_pending_reminders(notice);
    return nullptr;
  }
  std::optional<Id> clip;
  {
    std::lock_guard lock(notice->reminder_lock);
    for (const DueReminder& entry : notice->due_reminders)
      if (entry.reminder_id == id) clip = entry.clip_id;
  }
  if (clip) drop_pending_reminders(notice, *clip);
  return nullptr;
}

}  // namespace qm::app
