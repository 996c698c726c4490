#include "app/commands/reminders/reminder_commands.h"

#include <nlohmann/json.hpp>

#include "app/windows/notice/popup_reminders.h"

namespace qm::app {

CommandResult reminder_open_popup(Call& call) {
  Shell& app = call.app();
  if (auto posted = app.post([&app] { open_popup_for_reminder(app); }); !posted) return std::unexpected(posted.error());
  return nullptr;
}

}  // namespace qm::app
