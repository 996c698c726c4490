#include <nlohmann/json.hpp>

#include "app/commands/assignments/assignments_commands.h"
#include "app/commands/assignments/popup_here.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "app/windows/popup/prepare_popup_target.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::expected<HereResult, std::string> undo_here(PopupRecord& popup, std::uint64_t token) {
  AppState& state = *popup.state;
  HereResult result;
  std::optional<AssignmentUndoStash::Stashed> taken = take_here_undo(popup, token);
  if (!taken) return answer_unchanged(popup, std::move(result), HereOutcome::Gone);
  const HereUndo& record = *taken->here;
  auto failed = [&](const StoreError& error) -> std::expected<HereResult, std::string> {
    put_back_here_undo(popup, std::move(*taken));
    return std::unexpected(error.text());
  };

  if (const auto* assigned = std::get_if<HereUndo::Assigned>(&record.action)) {
    auto removed = remove_assignment(*state.store, record.clip, assigned->assignment, assigned->saved_now);
    if (!removed) return failed(removed.error());
    if (!*removed) return answer_unchanged(popup, std::move(result), HereOutcome::Gone);
  } else {
    if (!policy_allows_assignments(state)) return answer_unchanged(popup, std::move(result), HereOutcome::Managed);
    const auto& removed = std::get<HereUndo::Unassigned>(record.action).removed;
    const LocalNow now = popup_local_now(state);
    auto edit = edit_clip_assignments(*state.store, record.clip, now.date, now.seconds,
                                      [&](const std::vector<StoredAssignment>& current)
                                          -> std::optional<std::vector<StoredAssignment>> {
                                        auto merged = assignment_targets_merge(current, removed);
                                        if (merged.size() <= current.size()) return std::nullopt;
                                        return merged;
                                      });
    if (!edit) return failed(edit.error());
    if (!*edit) return answer_unchanged(popup, std::move(result), HereOutcome::Gone);
  }
  result.outcome = HereOutcome::Undone;
  result.names = record.names;
  result.here = section_after_change(popup);
  return result;
}

}  // namespace

CommandTask popup_undo_here(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::uint64_t token, call.required<std::uint64_t>("token"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  auto run = [&] { return undo_here(*popup, token); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const HereResult result, std::move(done));
  if (result.outcome == HereOutcome::Undone) emit_library_changed(call.app(), true, false);
  co_return serialize_here_result(result);
}

}  // namespace qm::app
