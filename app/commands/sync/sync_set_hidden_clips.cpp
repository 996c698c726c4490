#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/sync/sync_command_state.h"
#include "core/settings/app_settings.h"

namespace qm::app {

CommandResult sync_set_hidden_clips(Call& call) {
  return set_phone_switch(call, PolicyValueName::kSyncHiddenClips, "sending hidden clips", &AppSettings::sync_hidden_clips);
}

}  // namespace qm::app
