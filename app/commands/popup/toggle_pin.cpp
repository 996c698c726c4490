#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// Pinning saves the clip too; unpinning leaves it saved.
std::expected<bool, std::string> flip_pin(SqliteClipStore& store, const Id& id) {
  QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, store.get_clip(id), [](const StoreError& e) { return e.text(); });
  if (!clip) return std::unexpected(std::string("clip not found"));
  const bool pinned = !clip->pinned;
  QM_TRY(store.set_pinned(id, pinned), [](const StoreError& e) { return e.text(); });
  return pinned;
}

}  // namespace

CommandTask toggle_pin(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  auto done = co_await runtime::blocking(call.runtime(), [&] {
    auto flipped = flip_pin(*state->store, id);
    if (flipped && state->refresh_clip_triggers) state->refresh_clip_triggers();
    return flipped;
  });
  QM_CO_ASSIGN_OR_RETURN(auto flipped, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool pinned, std::move(flipped));
  (void)call.app().emit(EventTarget::all(), "clips:changed", nullptr);
  co_return nlohmann::ordered_json(pinned);
}

}  // namespace qm::app
