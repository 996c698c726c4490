#include "app/commands/forms/form_set_places.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "app/state/place_icons.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

namespace {

constexpr std::string_view kAssignmentsOff = "assignments are not available";

}  // namespace

CommandTask form_set_places(Call& call) {
  auto id_arg = call.required<std::string>("id");
  if (!id_arg) co_return std::unexpected(std::move(id_arg.error()));
  auto places = call.required("places", read_collection_places);
  if (!places) co_return std::unexpected(std::move(places.error()));
  auto id = parse_id_argument("form", *id_arg);
  if (!id) co_return std::unexpected(std::move(id.error()));
  auto state = call.state<AppState>();
  if (!state) co_return std::unexpected(std::move(state.error()));

  const AppState& app = **state;
  auto run = [&]() -> std::expected<bool, std::string> {
    if (!places->empty() && app.policy_set("DisableAssignments")) return std::unexpected(std::string(kAssignmentsOff));
    request_place_icons(app, *places);  // before the store work, outside its lock
    auto stored = set_form_places(*app.store, *id, *places);
    if (!stored) return std::unexpected(stored.error().text());
    return *stored;
  };
  auto stored = co_await runtime::blocking(call.runtime(), run);
  if (!stored) co_return task_failed(stored.error());
  if (!*stored) co_return std::unexpected(std::move(stored->error()));
  if (**stored) emit_forms_changed(call.app(), false);
  co_return **stored;
}

}  // namespace qm::app
