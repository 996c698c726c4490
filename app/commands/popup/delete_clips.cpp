#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/clip_deletions.h"
#include "app/commands/popup/delete_outcome.h"
#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask delete_clips(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::vector<std::string> texts, call.required<std::vector<std::string>>("ids"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  std::vector<Id> clips;
  clips.reserve(texts.size());
  std::size_t skipped = 0;
  for (const std::string& text : texts) {
    if (auto id = parse_id_argument("clip", text)) clips.push_back(*id);
    else ++skipped;  // counted as failed, without a message
  }
  auto done = co_await runtime::blocking(call.runtime(), [&] {
    ClipsDeleted deleted = delete_clips_and_tidy(*state, *capture, clips);
    if (deleted.deleted > 0 && state->refresh_clip_triggers) state->refresh_clip_triggers();
    return deleted;
  });
  QM_CO_ASSIGN_OR_RETURN(const ClipsDeleted deleted, std::move(done), task_failure);
  co_return answer_deletion(call, state, capture, deleted, skipped);
}

}  // namespace qm::app
