#include "app/startup/bridge_wiring.h"

#include "app/bridge/bridge_record.h"
#include "app/bridge/install_bridge.h"
#include "app/startup/bridge_and_sync_start.h"
#include "app/startup/version.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_session.h"
#include "os/simulated/system_pipes.h"
#include "platform/autostart/autostart_entry.h"

namespace qm::app {

void install_bridge_wiring(os::Desktop& desktop, AppState& state, StateStore& records) {
  BridgeParts parts;
  parts.system.emplace(platform::BrowserPipeSystem{desktop.pipes(), desktop.processes(), desktop.session()});
  parts.own_program_path = [&processes = desktop.processes()]() -> std::expected<std::string, std::string> {
    auto path = platform::current_exe_text(processes);
    if (!path) return std::unexpected(platform_error_text(path.error()));
    return std::move(*path);
  };
  parts.app_version = version_text();
  install_bridge(state, records, std::move(parts));
}

void connect_bridge_start(BridgeStartPorts& ports, const std::shared_ptr<BridgeRecord>& record) {
  if (!record) return;
  ports.set_bridge_enabled = [record](bool enabled) { record->set_enabled(enabled); };
  ports.spawn_browser_bridge = [record] { spawn_browser_bridge(*record); };
}

}  // namespace qm::app
