#include <mutex>

#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/paste/paste_record.h"
#include "app/queue/paste_next_from_queue.h"
#include "app/state/app_state.h"
#include "app/windows/notice/show_toast.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask paste_next(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PasteRecord> paste, call.state<PasteRecord>());
  Shell& app = call.app();
  // The command waits for a running queue paste (the hotkey gives up instead) and pastes into the
  // target the popup remembered.
  auto done = co_await runtime::blocking(call.runtime(), [&] {
    std::lock_guard lock(state->run->queue_paste_lock);
    return paste_next_from_queue({*state, *paste, [&app](Toast toast) { show_toast(app, std::move(toast)); }});
  });
  QM_CO_ASSIGN_OR_RETURN(const std::optional<PasteOutcome> outcome, std::move(done), task_failure);
  co_return nlohmann::ordered_json(std::string(outcome ? paste_outcome_text(*outcome) : "failed"));
}

}  // namespace qm::app
