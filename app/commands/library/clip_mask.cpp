#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/clips/masking.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask clip_mask(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  // A masked clip keeps the reason it has (a rule's stays the rule's).
  auto run = [&] { return mask_by_user(*state->store, id); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool masked, std::move(done), error_text);
  if (masked) emit_library_changed(call.app(), true, false);
  co_return masked;
}

}  // namespace qm::app
