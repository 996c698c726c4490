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

// Removing stays allowed while the policy switches assignments off.
std::expected<HereResult, std::string> unassign_here(PopupRecord& popup, const Id& clip, std::uint64_t opening) {
  AppState& state = *popup.state;
  HereResult result;
  const std::optional<PopupTargetInfo> info = take_opening(popup, opening);
  if (!info) return answer_unchanged(popup, std::move(result), HereOutcome::Stale);
  const TargetContext context = popup_match_context(*info, assignments_allowed(state));

  std::vector<PositionedEntry> removed;
  const LocalNow now = popup_local_now(state);
  auto edit = edit_clip_assignments(
      *state.store, clip, now.date, now.seconds,
      [&](const std::vector<StoredAssignment>& current) -> std::optional<std::vector<StoredAssignment>> {
        removed.clear();
        std::vector<StoredAssignment> kept;
        for (std::size_t i = 0; i < current.size(); ++i) {
          if (target_matches_context(current[i].target, context)) removed.push_back({current[i], i});
          else kept.push_back(current[i]);
        }
        if (removed.empty()) return std::nullopt;
        return kept;
      });
  if (!edit) return std::unexpected(edit.error().text());
  if (!*edit) return answer_unchanged(popup, std::move(result), HereOutcome::Gone);
  if (!(*edit)->after) return answer_unchanged(popup, std::move(result), HereOutcome::Unchanged);

  std::vector<StoredAssignment> gone;
  for (const PositionedEntry& e : removed) gone.push_back(e.entry);
  result.outcome = HereOutcome::Unassigned;
  result.names = assignment_targets_filter(gone, context);
  result.undo = make_here_undo(popup, HereUndo{clip, result.names, HereUndo::Unassigned{std::move(removed)}});
  result.here = section_after_change(popup);
  return result;
}

}  // namespace

CommandTask popup_unassign_here(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id clip, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::uint64_t opening, call.required<std::uint64_t>("opening"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  auto run = [&] { return unassign_here(*popup, clip, opening); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const HereResult result, std::move(done));
  if (result.outcome == HereOutcome::Unassigned) emit_library_changed(call.app(), true, false);
  co_return serialize_here_result(result);
}

}  // namespace qm::app
