#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "platform/clipboard_history/clipboard_history_switch.h"

namespace qm::app {

CommandResult clipboard_history_takeover_off(Call& call) {
  QM_ASSIGN_OR_RETURN(const auto* history, clipboard_history_switch(call));
  if (auto off = history->switch_off_clipboard_history(); !off) return std::unexpected(platform_error_text(off.error()));
  return clipboard_history_state_json(*history);
}

}  // namespace qm::app
