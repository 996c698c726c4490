#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"

#include "app/assignments/assignments_record.h"
#include "app/dispatch/id_argument.h"
#include "app/field_assist/field_pick.h"
#include "app/state/app_state.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

json::Json choose_clip(AppState& state, AssignmentsRecord& record, const std::string& pick, const Id& clip_id) {
  if (!state.store) return nullptr;
  auto clip = state.store->get_clip(clip_id);
  if (!clip || !*clip || (*clip)->kind != ClipKind::Text || !(*clip)->saved) return nullptr;
  std::optional<AssignmentTarget> target;
  {
    std::lock_guard lock(record.pick_result_mutex);
    std::optional<PickResultSlot>& slot = record.pick_result;
    if (!slot || slot->pick_id != pick || slot->origin != 1 || !slot->target ||
        reached_age(slot->picked_at, record.monotonic_now(), kFieldPickLife))
      return nullptr;
    slot->clip_id = clip_id;
    target = slot->target;
  }
  return build_picked_payload(state, clip_id, pick, *target, false);
}

}  // namespace

CommandTask field_pick_choose(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string pick, call.required<std::string>("pick"));
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AssignmentsRecord> record, call.state<AssignmentsRecord>());
  auto work = [state, record, pick, id] { return choose_clip(*state, *record, pick, id); };
  QM_CO_ASSIGN_OR_RETURN(json::Json answer, co_await runtime::blocking(call.runtime(), work), task_failure);
  co_return answer;
}

}  // namespace qm::app
