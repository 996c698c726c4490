#include "app/commands/reminders/reminder_commands.h"

#include <nlohmann/json.hpp>

#include "app/windows/notice/popup_reminders.h"
#include "base/expected_macros.h"

namespace qm::app {

CommandResult reminder_open_popup(Call& call) {
  Shell& app = call.app();
  QM_TRY(app.post([&app] { open_popup_for_reminder(app); }));
  return nullptr;
}

}  // namespace qm::app
