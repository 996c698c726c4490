#include <nlohmann/json.hpp>

#include "app/bridge/bridge_record.h"
#include "app/commands/browser/browser_commands.h"
#include "app/dispatch/call.h"

namespace qm::app {

CommandResult browser_revoke_all_sites(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::string browser, call.required<std::string>("browser"));
  if (auto bridge = call.app().state().find<BridgeRecord>())
    bridge->send_to_browser(browser, browser_protocol::to_extension::RevokeAllSites{});
  return nullptr;
}

}  // namespace qm::app
