#include <nlohmann/json.hpp>

#include "app/bridge/bridge_record.h"
#include "app/commands/browser/browser_commands.h"
#include "app/dispatch/call.h"

namespace qm::app {

// The domain goes to the extension as the page sent it: the extension knows its own list.
CommandResult browser_revoke_site(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::string browser, call.required<std::string>("browser"));
  QM_ASSIGN_OR_RETURN(std::string domain, call.required<std::string>("domain"));
  if (auto bridge = call.app().state().find<BridgeRecord>())
    bridge->send_to_browser(browser, browser_protocol::to_extension::RevokeSite{std::move(domain)});
  return nullptr;
}

}  // namespace qm::app
