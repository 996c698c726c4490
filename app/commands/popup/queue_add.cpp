#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "core/queue/paste_queue.h"

namespace qm::app {

CommandResult queue_add(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::string text, call.required<std::string>("id"));
  QM_ASSIGN_OR_RETURN(const Id clip, parse_id_argument("clip", text));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  // Neither the clip's existence nor an entry of it already is checked: a clip may stand twice.
  if (state->paste_queue) (void)state->paste_queue->queue_append(clip);
  return serialize_queue_view(build_queue_view(*state));
}

}  // namespace qm::app
