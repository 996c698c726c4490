#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "core/queue/paste_queue.h"

namespace qm::app {

CommandResult queue_clear(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  if (state->paste_queue) state->paste_queue->paste_queue_clear();  // an empty queue tells nobody
  return serialize_queue_view(build_queue_view(*state));
}

}  // namespace qm::app
