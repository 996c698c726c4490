#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/sync/sync_command_state.h"
#include "app/state/app_state.h"
#include "app/sync/sync_view.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

CommandResult sync_unpair(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::string device_id, call.required<std::string>("deviceId"));
  QM_ASSIGN_OR_RETURN(const SyncCommandState state, sync_command_state(call));
  if (!state.app->store) return std::unexpected(std::string("the clip store is not open"));
  QM_TRY(unpair_device(*state.lan, *state.app->store, device_id));
  return changed_view(call, state);
}

}  // namespace qm::app
