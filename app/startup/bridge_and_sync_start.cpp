#include "app/startup/bridge_and_sync_start.h"

#include <system_error>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "base/log.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"

namespace qm::app {

namespace {

log::Logger& bridge_log() { return log::get("quillmere_lib::browser_bridge"); }
log::Logger& sync_log() { return log::get("quillmere_lib::sync_lan"); }

}  // namespace

void start_browser_bridge(const BridgeStartPorts& ports, const AppSettings& settings, const PolicyReader& policy) {
  const std::optional<NativeHostPaths> paths = ports.native_host_paths ? ports.native_host_paths() : std::nullopt;
  if (!paths) return;
  if (policy.policy_flag(PolicyValueName::kDisableBrowserExtension) == true) {
    if (ports.unregister_native_host) {
      if (auto taken = ports.unregister_native_host(*paths); !taken)
        bridge_log().warn("browser extension: taking the registration back failed: {}", taken.error());
    }
    bridge_log().info("browser extension: switched off by policy");
    return;
  }
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(paths->host_program.string() + ".old"), ignored);
  if (ports.register_native_host) {
    ports.register_native_host(*paths);
  } else {
    bridge_log().info("registering the browser host skipped: the browser bridge is not built yet");
  }
  if (ports.set_bridge_enabled) ports.set_bridge_enabled(settings.browser_extension_enabled);
  if (ports.spawn_browser_bridge) {
    ports.spawn_browser_bridge();
  } else {
    bridge_log().info("the browser bridge's pipe server skipped: the browser bridge is not built yet");
  }
}

SyncAtStart start_sync(const AppSettings& settings, const PolicyReader& policy,
                       const std::function<void(const SyncStartRecord&)>& spawn_sync) {
  SyncAtStart out{sync_start_record(settings, policy, kSyncRelayAddress)};
  if (!out.record.start) return out;
  if (spawn_sync) {
    spawn_sync(out.record);
  } else {
    sync_log().info("starting sync skipped: sync is not built yet");
  }
  return out;
}

void bridge_and_sync_at_start(Shell& shell, AppState& state) {
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  std::shared_ptr<const PolicyReader> policy = state.platform ? state.platform->policy : nullptr;
  if (!policy) return;
  // The host's paths come with the bridge itself; until then nothing is registered or removed.
  start_browser_bridge(BridgeStartPorts{}, settings, *policy);
  bridge_log().info("the browser bridge skipped: the browser bridge is not built yet");
  shell.state().manage(std::make_shared<SyncAtStart>(start_sync(settings, *policy, nullptr)));
}

}  // namespace qm::app
