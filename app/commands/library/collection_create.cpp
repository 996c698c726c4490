#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/library/write_collection.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask collection_create(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string name, call.required<std::string>("name"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&] { return create_collection(*state->store, name); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::optional<Collection> created, std::move(done), error_text);
  if (!created) co_return json::Json();

  emit_library_changed(call.app(), false, true);
  co_return write_collection(*created);
}

}  // namespace qm::app
