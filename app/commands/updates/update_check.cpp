#include "app/commands/updates/updates_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/updates/update_road_of_call.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask update_check(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(UpdateRoad road, update_road_of(call));
  const UpdateStatus status = co_await check_for_update(std::move(road), true);
  co_return update_status_json(status);
}

}  // namespace qm::app
