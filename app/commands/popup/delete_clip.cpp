#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/clip_deletions.h"
#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "runtime/task.h"

namespace qm::app {

// Removed queue entries reach the pages through the queue's own listener, which sends
// "queue:changed" for every change of the queue.
CommandTask delete_clip(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&] { return delete_clip_and_tidy(*state, *capture, id); });
  QM_CO_ASSIGN_OR_RETURN(auto finished, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const ClipDeleted deleted, std::move(finished));
  (void)call.app().emit(EventTarget::all(), "clips:changed", nullptr);
  schedule_deletion_expiry(call.runtime(), state, capture);
  co_return nlohmann::ordered_json{{"undoable", deleted.undoable}, {"undoUntil", deleted.undo_until}};
}

}  // namespace qm::app
