#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "core/store/clips/source_statistics.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask library_counts(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&]() -> std::expected<json::Json, std::string> {
    // Two calls: a clip stored between them is counted by the second only.
    QM_ASSIGN_OR_RETURN(const std::uint64_t total, count_clips(*state->store), error_text);
    QM_ASSIGN_OR_RETURN(const std::uint64_t saved, count_saved(*state->store), error_text);
    json::Json out = json::Json::object();
    out["total"] = total;
    out["saved"] = saved;
    return out;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(json::Json counts, std::move(done));
  co_return counts;
}

}  // namespace qm::app
