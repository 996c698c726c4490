#include <nlohmann/json.hpp>

#include "app/bridge/bridge_record.h"
#include "app/commands/browser/browser_commands.h"
#include "app/commands/browser/extension_pages.h"
#include "app/dispatch/call.h"
#include "app/state/app_state.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask browser_open_extensions(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string key, call.required<std::string>("browser"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  const std::shared_ptr<BridgeRecord> bridge = call.app().state().find<BridgeRecord>();
  static const BrowserSystem kNoSystem;
  auto run = [&] { return open_extensions_page(*state, bridge ? bridge->system : kNoSystem, key); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_TRY(std::move(done));
  co_return nullptr;
}

}  // namespace qm::app
