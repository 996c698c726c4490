#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask collection_move(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string id_arg, call.required<std::string>("id"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::string> before_arg, call.optional<std::string>("before"));
  QM_CO_ASSIGN_OR_RETURN(const Id id, parse_id_argument("collection", id_arg));
  std::optional<Id> before;
  if (before_arg) {
    QM_CO_ASSIGN_OR_RETURN(before, parse_id_argument("collection", *before_arg));
  }
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&] { return move_collection(*state->store, id, before); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool moved, std::move(done), error_text);
  if (moved) emit_library_changed(call.app(), false, true);
  co_return moved;
}

}  // namespace qm::app
