#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "core/queue/paste_queue.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask queue_add_many(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::vector<std::string> texts, call.required<std::vector<std::string>>("ids"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  std::vector<Id> clips;
  clips.reserve(texts.size());
  for (const std::string& text : texts)
    if (auto id = parse_id_argument("clip", text)) clips.push_back(*id);  // a text that is no id is skipped
  auto done = co_await runtime::blocking(call.runtime(), [&]() -> std::size_t {
    return state->paste_queue ? state->paste_queue->queue_append_many(clips) : 0;
  });
  QM_CO_ASSIGN_OR_RETURN(const std::size_t appended, std::move(done), task_failure);
  co_return nlohmann::ordered_json(appended);
}

}  // namespace qm::app
