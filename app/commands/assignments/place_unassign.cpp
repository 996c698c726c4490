#include "app/commands/assignments/assignments_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

// Taking assignments back stays allowed while the policy switches them off.
CommandTask place_unassign(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string key, call.required<std::string>("key"));
  QM_CO_ASSIGN_OR_RETURN(const std::vector<std::string> id_args, call.required<std::vector<std::string>>("ids"));
  QM_CO_ASSIGN_OR_RETURN(const std::vector<Id> ids, parse_id_arguments("clip", id_args));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&] { return remove_target_assignments(*state->store, key, ids); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::int64_t removed, std::move(done), error_text);
  if (removed > 0) emit_library_changed(call.app(), true, false);
  co_return removed;
}

}  // namespace qm::app
