#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/sync/sync_command_state.h"
#include "app/sync/run_pairing.h"
#include "app/sync/sync_lan.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask sync_join_pairing(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(std::string code, call.required<std::string>("code"));
  QM_CO_ASSIGN_OR_RETURN(std::optional<std::string> device, call.optional<std::string>("device"));
  QM_CO_ASSIGN_OR_RETURN(const SyncCommandState state, sync_command_state(call));
  auto joining = run_pairing(state.lan, state.parts, std::move(code), std::move(device));
  QM_CO_TRY(co_await std::move(joining));
  co_return changed_view(call, state);
}

}  // namespace qm::app
