#include "app/commands/updates/update_road_of_call.h"

#include "app/state/app_state.h"
#include "app/updates/updates.h"

namespace qm::app {

std::expected<UpdateRoad, std::string> update_road_of(Call& call) {
  QM_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, call.state<AppState>());
  QM_ASSIGN_OR_RETURN(std::shared_ptr<Updates> updates, call.state<Updates>());
  return UpdateRoad{&call.app(), &call.runtime(), std::move(state), std::move(updates)};
}

}  // namespace qm::app
