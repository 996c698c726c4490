#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/sync/sync_command_state.h"

namespace qm::app {

CommandResult sync_view(Call& call) {
  QM_ASSIGN_OR_RETURN(const SyncCommandState state, sync_command_state(call));
  return answer_view(state);
}

}  // namespace qm::app
