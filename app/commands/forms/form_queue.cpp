#include "app/commands/forms/forms_commands.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/queue/queue_form.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "base/expected_macros.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

json::Json missing_at(std::size_t position) {
  json::Json answer = json::Json::object();
  answer["kind"] = "missing";
  answer["field"] = position;
  return answer;
}

}  // namespace

CommandTask form_queue(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "form"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&]() -> std::expected<json::Json, std::string> {
    // One paste from the queue or one form being queued at a time.
    std::lock_guard lock(state->run->queue_paste_lock);
    QM_ASSIGN_OR_RETURN(const QueuedForm queued, queue_form(*state, id));
    if (const auto* missing = std::get_if<FormMissing>(&queued)) return missing_at(missing->field);
    json::Json answer = json::Json::object();
    answer["kind"] = "queued";
    answer["items"] = serialize_queue_view(build_queue_view(*state));
    answer["replaced"] = std::get<FormQueued>(queued).replaced;
    return answer;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(json::Json answer, std::move(done));
  co_return answer;
}

}  // namespace qm::app
