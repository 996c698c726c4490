#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "platform/clipboard_history/clipboard_history_switch.h"
#include "base/expected_macros.h"

namespace qm::app {

CommandResult clipboard_history_takeover_off(Call& call) {
  QM_ASSIGN_OR_RETURN(const auto* history, clipboard_history_switch(call));
  QM_TRY(history->switch_off_clipboard_history(), platform_error_text);
  return clipboard_history_state_json(*history);
}

}  // namespace qm::app
