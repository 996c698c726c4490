#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask clips_file(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::vector<std::string> id_args, call.required<std::vector<std::string>>("ids"));
  QM_CO_ASSIGN_OR_RETURN(const std::string collection_arg, call.required<std::string>("collection"));
  QM_CO_ASSIGN_OR_RETURN(const std::vector<Id> ids, parse_id_arguments("clip", id_args));
  QM_CO_ASSIGN_OR_RETURN(const Id collection, parse_id_argument("collection", collection_arg));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&] { return add_clips_to_collection(*state->store, collection, ids); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::int64_t filed, std::move(done), error_text);
  if (filed > 0) emit_library_changed(call.app(), true, true);
  co_return std::max<std::int64_t>(filed, 0);
}

}  // namespace qm::app
