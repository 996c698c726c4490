#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/bridge/bridge_record.h"
#include "app/commands/browser/browser_commands.h"
#include "app/dispatch/call.h"

namespace qm::app {

// One profile shows the welcome page however many are connected: the one whose window was
// focused last, else the oldest connection.
CommandResult browser_open_welcome(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::string browser, call.required<std::string>("browser"));
  auto bridge = call.app().state().find<BridgeRecord>();
  if (!bridge) return nullptr;
  auto connections = bridge->connection_snapshot();
  std::erase_if(connections, [&](const auto& item) { return item.second.browser_key != browser; });
  if (connections.empty()) return nullptr;
  std::stable_sort(connections.begin(), connections.end(),
                   [](const auto& a, const auto& b) { return a.second.window_focused && !b.second.window_focused; });
  (void)bridge->send_to_connection(connections.front().first, browser_protocol::to_extension::OpenWelcome{});
  return nullptr;
}

}  // namespace qm::app
