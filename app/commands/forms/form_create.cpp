#include "app/commands/forms/form_create.h"

#include <nlohmann/json.hpp>

#include "app/commands/forms/write_form.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

CommandTask form_create(Call& call) {
  auto name = call.required<std::string>("name");
  if (!name) co_return std::unexpected(std::move(name.error()));
  auto state = call.state<AppState>();
  if (!state) co_return std::unexpected(std::move(state.error()));

  const AppState& app = **state;
  auto run = [&] { return create_form(*app.store, *name); };
  auto created = co_await runtime::blocking(call.runtime(), run);
  if (!created) co_return task_failed(created.error());
  if (!*created) co_return std::unexpected(created->error().text());
  if (!**created) co_return json::Json();

  emit_forms_changed(call.app(), false);
  co_return write_form(***created);
}

}  // namespace qm::app
