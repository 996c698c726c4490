#include "app/commands/assignments/assignments_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/assignments/source_assignments.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::expected<std::vector<Id>, std::string> assign_source(const AppState& app, const std::string& key,
                                                          const std::optional<std::vector<Id>>& only) {
  if (app.policy_set("DisableAssignments")) return std::unexpected(std::string("assignments are not available"));
  QM_ASSIGN_OR_RETURN(std::optional<SourceAssignment> assigned, apply_source_assignments(*app.store, key, only),
                      error_text);
  if (!assigned) return std::vector<Id>{};
  // The icon is cached after the store's work, outside its lock.
  if (const auto* program = assigned->target.app(); program && app.app_icon_for_process)
    app.app_icon_for_process(program->name, program->exe);
  return std::move(assigned->clip_ids);
}

}  // namespace

CommandTask place_assign(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string key, call.required<std::string>("key"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::vector<std::string>> id_args,
                         call.optional<std::vector<std::string>>("ids"));
  std::optional<std::vector<Id>> only;
  if (id_args) {
    QM_CO_ASSIGN_OR_RETURN(only, parse_id_arguments("clip", *id_args));
  }
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&] { return assign_source(*state, key, only); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::vector<Id> assigned, std::move(done));
  json::Json answer = json::Json::array();
  for (const Id& id : assigned) answer.push_back(id_text(id));
  if (!assigned.empty()) emit_library_changed(call.app(), true, false);
  co_return answer;
}

}  // namespace qm::app
