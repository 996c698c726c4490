#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "platform/clipboard_history/clipboard_history_switch.h"

namespace qm::app {

CommandResult clipboard_history_set(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool enabled, call.required<bool>("enabled"));
  QM_ASSIGN_OR_RETURN(const auto* history, clipboard_history_switch(call));
  if (history->clipboard_history_state().managed)
    return std::unexpected(std::string("the clipboard history is set by an administrator policy"));
  if (auto set = history->set_clipboard_history_enabled(enabled); !set)
    return std::unexpected(platform_error_text(set.error()));
  // The user chose: the uninstall clean-up leaves this value alone.
  if (auto forgot = history->forget_clipboard_history_switch(); !forgot)
    log::get("quillmere_lib::commands::settings")
        .warn("the record of switching the Windows clipboard history off stays: {}", platform_error_text(forgot.error()));
  return clipboard_history_state_json(*history);
}

}  // namespace qm::app
