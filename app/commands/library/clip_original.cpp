#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask clip_original(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&]() -> std::expected<std::optional<std::string>, std::string> {
    QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, state->store->get_clip(id), error_text);
    if (!clip || clip->masked) return std::nullopt;
    QM_ASSIGN_OR_RETURN(auto original, state->store->original_content(id), error_text);
    if (!original) return std::nullopt;
    return std::move(original->content);  // the rich formats before the edit are not answered
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::string> text, std::move(done));
  co_return text ? json::Json(*text) : json::Json();
}

}  // namespace qm::app
