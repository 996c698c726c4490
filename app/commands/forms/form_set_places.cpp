#include "app/commands/forms/forms_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "app/state/place_icons.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

constexpr std::string_view kAssignmentsOff = "assignments are not available";

}  // namespace

CommandTask form_set_places(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string id_arg, call.required<std::string>("id"));
  QM_CO_ASSIGN_OR_RETURN(const CollectionPlaces places, call.required("places", read_collection_places));
  QM_CO_ASSIGN_OR_RETURN(const Id id, parse_id_argument("form", id_arg));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  const AppState& app = *state;
  auto run = [&]() -> std::expected<bool, std::string> {
    if (!places.empty() && app.policy_set("DisableAssignments")) return std::unexpected(std::string(kAssignmentsOff));
    request_place_icons(app, places);  // before the store work, outside its lock
    QM_ASSIGN_OR_RETURN(const bool stored, set_form_places(*app.store, id, places), error_text);
    return stored;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool stored, std::move(done));
  if (stored) emit_forms_changed(call.app(), false);
  co_return stored;
}

}  // namespace qm::app
