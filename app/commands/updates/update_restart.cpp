#include "app/commands/updates/updates_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/updates/update_road_of_call.h"

namespace qm::app {

CommandResult update_restart(Call& call) {
  QM_ASSIGN_OR_RETURN(const UpdateRoad road, update_road_of(call));
  QM_TRY(restart_to_update(road));
  return nullptr;
}

}  // namespace qm::app
