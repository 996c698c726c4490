#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask clips_set_saved(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::vector<std::string> id_args, call.required<std::vector<std::string>>("ids"));
  QM_CO_ASSIGN_OR_RETURN(const bool saved, call.required<bool>("saved"));
  QM_CO_ASSIGN_OR_RETURN(const std::vector<Id> ids, parse_id_arguments("clip", id_args));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  const AppState& app = *state;
  auto run = [&] {
    auto changed = save_or_forget_many(*app.store, ids, saved);
    // Un-saving took the clips' triggers: the typing watch must stop offering them at once.
    if (changed && !saved && app.refresh_clip_triggers) app.refresh_clip_triggers();
    return changed;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::int64_t changed, std::move(done), error_text);
  emit_library_changed(call.app(), true, !saved);
  co_return std::max<std::int64_t>(changed, 0);
}

}  // namespace qm::app
