#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/clip_deletions.h"
#include "app/commands/popup/delete_outcome.h"
#include "app/commands/popup/popup_commands.h"
#include "app/state/app_state.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask clear_history_undoable(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&]() -> std::expected<ClipsDeleted, std::string> {
    // Listed before the lock: a clip someone else deletes in between counts as failed.
    auto ids = state->store->unsaved_ids();
    if (!ids) return std::unexpected(ids.error().text());
    ClipsDeleted deleted = delete_clips_and_tidy(*state, *capture, *ids);
    if (deleted.deleted > 0 && state->refresh_clip_triggers) state->refresh_clip_triggers();
    return deleted;
  });
  QM_CO_ASSIGN_OR_RETURN(auto finished, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const ClipsDeleted deleted, std::move(finished));
  co_return answer_deletion(call, state, capture, deleted, 0);
}

}  // namespace qm::app
