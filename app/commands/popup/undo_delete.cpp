#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/clip_deletions.h"
#include "app/commands/popup/popup_commands.h"
#include "app/state/app_state.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask undo_delete(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&] { return undo_deletions(*state, *capture); });
  QM_CO_ASSIGN_OR_RETURN(const DeletionsUndone undone, std::move(done), task_failure);
  if (undone.restored > 0) {
    (void)call.app().emit(EventTarget::all(), "clips:changed", nullptr);
    (void)call.app().emit(EventTarget::all(), "forms:changed", nullptr);
  }
  // Entries the store failed on wait in the list again; the sweeper drops them once over.
  if (undone.failed > 0) schedule_deletion_expiry(call.runtime(), state, capture);
  co_return nlohmann::ordered_json{{"restored", undone.restored}, {"failed", undone.failed}};
}

}  // namespace qm::app
