#include "app/commands/forms/form_delete.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

CommandTask form_delete(Call& call) {
  auto id = required_id_argument(call, "id", "form");
  if (!id) co_return std::unexpected(std::move(id.error()));
  auto state = call.state<AppState>();
  if (!state) co_return std::unexpected(std::move(state.error()));

  const AppState& app = **state;
  auto run = [&] { return delete_form(*app.store, *id); };
  auto deleted = co_await runtime::blocking(call.runtime(), run);
  if (!deleted) co_return task_failed(deleted.error());
  if (!*deleted) co_return std::unexpected(deleted->error().text());
  if (**deleted) emit_forms_changed(call.app(), false);
  co_return **deleted;
}

}  // namespace qm::app
