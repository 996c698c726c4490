#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask collection_delete(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "collection"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&] { return delete_collection(*state->store, id); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool deleted, std::move(done), error_text);
  // The clips' lists of collections changed with it.
  if (deleted) emit_library_changed(call.app(), true, true);
  co_return deleted;
}

}  // namespace qm::app
