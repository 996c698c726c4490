#include <mutex>

#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/paste/paste_record.h"
#include "app/queue/paste_next_from_queue.h"
#include "app/queue/queue_form.h"
#include "app/state/app_state.h"
#include "app/windows/notice/show_toast.h"
#include "base/expected_macros.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask form_paste(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "form"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PasteRecord> paste, call.state<PasteRecord>());
  Shell& app = call.app();

  auto run = [&]() -> std::expected<std::string, std::string> {
    // Held through the first field's paste, so no paste-next takes from the queue in between.
    std::lock_guard lock(state->run->queue_paste_lock);
    auto toast = [&app](Toast shown) { show_toast(app, std::move(shown)); };
    QM_ASSIGN_OR_RETURN(const QueuedForm queued, queue_form(*state, id));
    if (const auto* missing = std::get_if<FormMissing>(&queued)) {
      toast(Toast{"toast.formMissing", toast_args({{"position", missing->field}})});
      return "failed";
    }
    const std::optional<PasteOutcome> outcome = paste_next_from_queue({*state, *paste, toast});
    return std::string(outcome ? paste_outcome_text(*outcome) : "failed");
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(std::string outcome, std::move(done));
  co_return nlohmann::ordered_json(std::move(outcome));
}

}  // namespace qm::app
