#include "app/commands/forms/forms_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask form_add_fields(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string id_arg, call.required<std::string>("id"));
  QM_CO_ASSIGN_OR_RETURN(const std::vector<std::string> clips_arg, call.required<std::vector<std::string>>("clips"));
  QM_CO_ASSIGN_OR_RETURN(const Id id, parse_id_argument("form", id_arg));
  QM_CO_ASSIGN_OR_RETURN(const std::vector<Id> clips, parse_id_arguments("clip", clips_arg));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&] { return add_clips_to_form(*state->store, id, clips); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::int64_t added, std::move(done), error_text);
  if (added > 0) emit_forms_changed(call.app(), true);
  co_return added;
}

}  // namespace qm::app
