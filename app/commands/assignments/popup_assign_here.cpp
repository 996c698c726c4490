#include <nlohmann/json.hpp>

#include "app/commands/assignments/assignments_commands.h"
#include "app/commands/assignments/popup_here.h"
#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/field_assist/field_assist_gates.h"
#include "app/state/app_state.h"
#include "app/windows/popup/prepare_popup_target.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::string place_text(const AssignmentTarget& place) {
  return place.site() ? place.site()->domain : place.app()->name;
}

std::expected<HereResult, std::string> assign_here(PopupRecord& popup, const Id& clip, std::uint64_t opening) {
  AppState& state = *popup.state;
  HereResult result;
  if (!policy_allows_assignments(state)) return answer_unchanged(popup, std::move(result), HereOutcome::Managed);
  const std::optional<PopupTargetInfo> info = take_opening(popup, opening);
  if (!info || !info->reachable) return answer_unchanged(popup, std::move(result), HereOutcome::Stale);
  const TargetContext context = popup_match_context(*info, assignments_allowed(state));
  std::optional<AssignmentTarget> place = popup_place(*info, context);
  if (!place) return answer_unchanged(popup, std::move(result), HereOutcome::Stale);
  if (auto* app = std::get_if<AssignmentTarget::App>(&place->value)) app->exe = info->app.path;

  const LocalNow now = popup_local_now(state);
  auto edit = edit_clip_assignments(*state.store, clip, now.date, now.seconds,
                                    [&](const std::vector<StoredAssignment>& current) {
                                      return assignment_target_new(current, context, *place);
                                    });
  if (!edit) return std::unexpected(edit.error().text());
  if (!*edit) return answer_unchanged(popup, std::move(result), HereOutcome::Gone);
  const AssignmentEdit& done = **edit;
  if (!done.after) {
    result.names = assignment_targets_filter(done.before, context);
    if (result.names.empty()) result.names = {place_text(*place)};
    return answer_unchanged(popup, std::move(result), HereOutcome::Unchanged);
  }
  const StoredAssignment& added = done.after->back();
  if (const auto* app = added.target.app(); app && state.app_icon_for_process)
    state.app_icon_for_process(app->name, app->exe);
  result.outcome = HereOutcome::Assigned;
  result.names = {place_text(*place)};
  result.saved_now = !done.kept;
  result.undo = make_here_undo(popup, HereUndo{clip, result.names, HereUndo::Assigned{added.id, result.saved_now}});
  result.here = section_after_change(popup);
  return result;
}

}  // namespace

CommandTask popup_assign_here(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id clip, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::uint64_t opening, call.required<std::uint64_t>("opening"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  auto run = [&] { return assign_here(*popup, clip, opening); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const HereResult result, std::move(done));
  if (result.outcome == HereOutcome::Assigned) emit_library_changed(call.app(), true, false);
  co_return serialize_here_result(result);
}

}  // namespace qm::app
