#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "core/queue/paste_queue.h"

namespace qm::app {

CommandResult queue_move_to(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::uint64_t serial, call.required<std::uint64_t>("entry"));
  QM_ASSIGN_OR_RETURN(const std::uint64_t position, call.required<std::uint64_t>("position"));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  // 0 counts as the first place, a place past the end as the last.
  if (state->paste_queue) state->paste_queue->queue_move_to(serial, static_cast<std::size_t>(position));
  return serialize_queue_view(build_queue_view(*state));
}

}  // namespace qm::app
