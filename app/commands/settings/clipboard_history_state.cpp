#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "platform/clipboard_history/clipboard_history_switch.h"

namespace qm::app {

std::expected<const platform::ClipboardHistorySwitch*, std::string> clipboard_history_switch(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  const auto* history = app->platform ? app->platform->clipboard_history_switch.get() : nullptr;
  if (!history) return std::unexpected(std::string("the clipboard history cannot be reached on this system"));
  return history;
}

json::Json clipboard_history_state_json(const platform::ClipboardHistorySwitch& history) {
  const platform::ClipboardHistoryState state = history.clipboard_history_state();
  json::Json out = json::Json::object();
  out["enabled"] = state.enabled;
  out["managed"] = state.managed;
  out["cloud"] = state.cloud;
  return out;
}

CommandResult clipboard_history_state(Call& call) {
  QM_ASSIGN_OR_RETURN(const auto* history, clipboard_history_switch(call));
  return clipboard_history_state_json(*history);
}

}  // namespace qm::app
