#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/clips/marks.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/transform_takes_kind.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask clip_set_quick_transform(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string id_arg, call.required<std::string>("id"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<TransformId> transform, call.optional("transform", read_transform));
  QM_CO_ASSIGN_OR_RETURN(const Id id, parse_id_argument("clip", id_arg));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&]() -> std::expected<bool, std::string> {
    QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, state->store->get_clip(id), error_text);
    if (!clip) return false;
    if (transform && !transform_takes_kind(*transform, clip->kind)) return false;
    // Only a saved clip keeps one: the statement matches no other.
    QM_ASSIGN_OR_RETURN(const bool written, set_quick_transform(*state->store, id, transform), error_text);
    return written;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool written, std::move(done));
  if (written) emit_library_changed(call.app(), true, false);
  co_return written;
}

}  // namespace qm::app
