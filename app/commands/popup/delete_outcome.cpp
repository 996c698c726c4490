#include "app/commands/popup/delete_outcome.h"

#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/clip_deletions.h"
#include "app/state/app_state.h"

namespace qm::app {

CommandResult answer_deletion(Call& call, const std::shared_ptr<AppState>& state,
                              const std::shared_ptr<CaptureRecord>& capture, const ClipsDeleted& deleted,
                              std::size_t skipped) {
  if (deleted.deleted > 0) {
    (void)call.app().emit(EventTarget::all(), "clips:changed", nullptr);
    schedule_deletion_expiry(call.runtime(), state, capture);
  }
  return nlohmann::ordered_json{{"deleted", deleted.deleted},
                                {"failed", skipped + deleted.failures.size()},
                                {"undoable", deleted.undoable},
                                {"undoUntil", deleted.undo_until}};
}

}  // namespace qm::app
