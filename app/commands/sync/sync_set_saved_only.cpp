#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/sync/sync_command_state.h"
#include "core/settings/app_settings.h"

namespace qm::app {

CommandResult sync_set_saved_only(Call& call) {
  return set_phone_switch(call, PolicyValueName::kSyncSavedOnly, "saved clips only", &AppSettings::sync_saved_only);
}

}  // namespace qm::app
