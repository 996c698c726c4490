#include "app/commands/updates/updates_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/updates/update_road_of_call.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask update_download(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(UpdateRoad road, update_road_of(call));
  QM_CO_ASSIGN_OR_RETURN(const UpdateStatus status, co_await download_update(std::move(road)));
  co_return update_status_json(status);
}

}  // namespace qm::app
