#include "app/startup/bridge_and_sync_start.h"

#include <cstdlib>
#include <system_error>

#include "app/bridge/bridge_record.h"
#include "app/shell/shell.h"
#include "app/startup/bridge_wiring.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/sync/install_sync.h"
#include "base/home_dir.h"
#include "base/log.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "core/sync/sync_start.h"
#include "os/simulated/desktop.h"
#include "os/simulated/os_root.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "platform/native_host/native_host.h"
#include "platform/registry/registry_access.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

log::Logger& sync_log() { return log::get("quillmere_lib::sync_lan"); }

// The browsers' configuration folder, only for the machine's own desktop: a test's desktop (its
// own os root) never writes into the user's browsers.
std::optional<std::filesystem::path> browsers_config_home(const os::Desktop& desktop) {
  const char* own_root = std::getenv("QUILLMERE_OS_ROOT");
  if ((own_root && *own_root) || desktop.root() != os::os_root()) return std::nullopt;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return std::filesystem::path(config);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".config";
}

}  // namespace

BridgeStartPorts native_host_ports(os::Desktop& desktop, const std::filesystem::path& data_dir) {
  BridgeStartPorts ports;
  ports.native_host_paths = [&desktop, data_dir] {
    return platform::native_host_paths(desktop.processes(), data_dir, browsers_config_home(desktop));
  };
  ports.unregister_native_host = [&desktop](const platform::NativeHost& host) -> std::expected<void, std::string> {
    auto taken = platform::unregister_native_host(desktop.registry(), host);
    if (!taken) return std::unexpected(platform_error_text(taken.error()));
    return {};
  };
  ports.register_native_host = [&desktop](const platform::NativeHost& host) {
    platform::register_native_host(desktop.registry(), host);
  };
  return ports;
}

void start_browser_bridge(const BridgeStartPorts& ports, const AppSettings& settings, const PolicyReader& policy) {
  const std::optional<platform::NativeHost> paths = ports.native_host_paths ? ports.native_host_paths() : std::nullopt;
  if (!paths) return;
  if (policy.policy_flag(PolicyValueName::kDisableBrowserExtension) == true) {
    if (ports.unregister_native_host) {
      if (auto taken = ports.unregister_native_host(*paths); !taken)
        bridge_log().warn("browser extension: taking the registration back failed: {}", taken.error());
    }
    bridge_log().info("browser extension: switched off by policy");
    return;
  }
  // Only beside a program at a full path: a relative one would name a file wherever the program
  // happens to run.
  if (paths->host_path.is_absolute()) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(paths->host_path.string() + ".old"), ignored);
  }
  if (ports.register_native_host) ports.register_native_host(*paths);
  if (ports.set_bridge_enabled) ports.set_bridge_enabled(settings.browser_extension_enabled);
  if (ports.install_event_sink) ports.install_event_sink();
  if (ports.spawn_browser_bridge) {
    ports.spawn_browser_bridge();
  } else {
    bridge_log().info("the browser bridge's pipe server skipped: the browser bridge is not built yet");
  }
}

bool start_sync(const AppSettings& settings, const PolicyReader& policy, const std::function<void()>& spawn_sync_lan) {
  if (!sync_start_record(settings, policy, kSyncRelayAddress).start) return false;
  if (spawn_sync_lan) {
    spawn_sync_lan();
  } else {
    sync_log().info("starting sync skipped: sync is not built yet");
  }
  return true;
}

std::shared_ptr<SyncLan> install_sync_at_start(Shell& shell, AppState& state, const AppSettings& settings,
                                               std::shared_ptr<const PolicyReader> policy) {
  return install_sync_with_start(shell, state, shell.state(), settings, std::move(policy), runtime::Runtime::shared(),
                                 kSyncRelayAddress);
}

void bridge_and_sync_at_start(Shell& shell, AppState& state, const BridgeStartPorts& bridge) {
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  std::shared_ptr<const PolicyReader> policy = state.platform ? state.platform->policy : nullptr;
  if (!policy) return;
  BridgeStartPorts ports = bridge;
  connect_bridge_start(ports, shell.state().find<BridgeRecord>(), shell, state);
  start_browser_bridge(ports, settings, *policy);
  install_sync_at_start(shell, state, settings, policy);
  start_sync(settings, *policy, nullptr);
}

}  // namespace qm::app
