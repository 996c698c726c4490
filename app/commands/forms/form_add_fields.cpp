#include "app/commands/forms/form_add_fields.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

CommandTask form_add_fields(Call& call) {
  auto id_arg = call.required<std::string>("id");
  if (!id_arg) co_return std::unexpected(std::move(id_arg.error()));
  auto clips_arg = call.required<std::vector<std::string>>("clips");
  if (!clips_arg) co_return std::unexpected(std::move(clips_arg.error()));
  auto id = parse_id_argument("form", *id_arg);
  if (!id) co_return std::unexpected(std::move(id.error()));
  auto clips = parse_id_arguments("clip", *clips_arg);
  if (!clips) co_return std::unexpected(std::move(clips.error()));
  auto state = call.state<AppState>();
  if (!state) co_return std::unexpected(std::move(state.error()));

  const AppState& app = **state;
  auto run = [&] { return add_clips_to_form(*app.store, *id, *clips); };
  auto added = co_await runtime::blocking(call.runtime(), run);
  if (!added) co_return task_failed(added.error());
  if (!*added) co_return std::unexpected(added->error().text());
  if (**added > 0) emit_forms_changed(call.app(), true);
  co_return **added;
}

}  // namespace qm::app
