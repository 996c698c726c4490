#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/library/unmask_with_consent.h"
#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask clip_unmask(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  // The main window owns the prompt; without one it shows unowned.
  const std::optional<std::uint64_t> owner = call.app().window_handle("settings");

  auto run = [&] { return unmask_with_consent(*state, id, owner); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const UnmaskStatus status, std::move(done));
  if (status == UnmaskStatus::Unmasked) emit_library_changed(call.app(), true, false);
  co_return nlohmann::ordered_json(kUnmaskStatusNames[static_cast<std::size_t>(status)]);
}

}  // namespace qm::app
