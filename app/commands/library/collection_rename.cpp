#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask collection_rename(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string id_arg, call.required<std::string>("id"));
  QM_CO_ASSIGN_OR_RETURN(const std::string name, call.required<std::string>("name"));
  QM_CO_ASSIGN_OR_RETURN(const Id id, parse_id_argument("collection", id_arg));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&] { return rename_collection(*state->store, id, name); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool renamed, std::move(done), error_text);
  if (renamed) emit_library_changed(call.app(), false, true);
  co_return renamed;
}

}  // namespace qm::app
