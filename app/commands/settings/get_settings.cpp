#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/settings_payload.h"
#include "app/state/app_state.h"

namespace qm::app {

CommandResult get_settings(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  const auto apply = call.state<SettingsApplyRecord>();
  return settings_payload_json(build_settings_payload(*app, apply ? apply->get() : nullptr));
}

}  // namespace qm::app
