#include "app/commands/forms/form_move.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

CommandTask form_move(Call& call) {
  auto id_arg = call.required<std::string>("id");
  if (!id_arg) co_return std::unexpected(std::move(id_arg.error()));
  auto before_arg = call.optional<std::string>("before");
  if (!before_arg) co_return std::unexpected(std::move(before_arg.error()));
  auto id = parse_id_argument("form", *id_arg);
  if (!id) co_return std::unexpected(std::move(id.error()));
  std::optional<Id> before;
  if (*before_arg) {
    auto parsed = parse_id_argument("form", **before_arg);
    if (!parsed) co_return std::unexpected(std::move(parsed.error()));
    before = *parsed;
  }
  auto state = call.state<AppState>();
  if (!state) co_return std::unexpected(std::move(state.error()));

  const AppState& app = **state;
  auto run = [&] { return move_form(*app.store, *id, before); };
  auto moved = co_await runtime::blocking(call.runtime(), run);
  if (!moved) co_return task_failed(moved.error());
  if (!*moved) co_return std::unexpected(moved->error().text());
  if (**moved) emit_forms_changed(call.app(), false);
  co_return **moved;
}

}  // namespace qm::app
