#include "app/commands/forms/form_rename.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

CommandTask form_rename(Call& call) {
  auto id_arg = call.required<std::string>("id");
  if (!id_arg) co_return std::unexpected(std::move(id_arg.error()));
  auto name = call.required<std::string>("name");
  if (!name) co_return std::unexpected(std::move(name.error()));
  auto id = parse_id_argument("form", *id_arg);
  if (!id) co_return std::unexpected(std::move(id.error()));
  auto state = call.state<AppState>();
  if (!state) co_return std::unexpected(std::move(state.error()));

  const AppState& app = **state;
  auto run = [&] { return rename_form(*app.store, *id, *name); };
  auto renamed = co_await runtime::blocking(call.runtime(), run);
  if (!renamed) co_return task_failed(renamed.error());
  if (!*renamed) co_return std::unexpected(renamed->error().text());
  if (**renamed) emit_forms_changed(call.app(), false);
  co_return **renamed;
}

}  // namespace qm::app
