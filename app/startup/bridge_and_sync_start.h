#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/registry_access.h"

namespace qm {
struct AppSettings;
class PolicyReader;
}  // namespace qm
namespace qm::os {
class Desktop;
}

namespace qm::app {

// What the browser bridge's start stands on; an unset port logs that its part is skipped.
struct BridgeStartPorts {
  // None when the running program's own path is not known.
  std::function<std::optional<platform::NativeHost>()> native_host_paths;
  std::function<std::expected<void, std::string>(const platform::NativeHost&)> unregister_native_host;
  std::function<void(const platform::NativeHost&)> register_native_host;
  std::function<void(bool enabled)> set_bridge_enabled;
  // Makes the bridge's event sink the one that notes browsers (`note_browser`).
  std::function<void()> install_event_sink;
  std::function<void()> spawn_browser_bridge;
};

// The ports that stand before the bridge itself: the host's registration (the host program beside
// the running program, the manifest in the data folder's "browser" folder and, on the machine's
// own desktop, copies for the Chromium browsers of $XDG_CONFIG_HOME; none while the running
// program's own path is unknown), writing it and taking it back.
BridgeStartPorts native_host_ports(os::Desktop& desktop, const std::filesystem::path& data_dir);

// The browser bridge at start: with the policy that switches the extension off the registration
// is taken back (every start), and nothing else runs; otherwise a stale "<host>.old" left by an
// update is removed, the host registered, the bridge's switch set from the setting and its pipe
// server started.
void start_browser_bridge(const BridgeStartPorts& ports, const AppSettings& settings, const PolicyReader& policy);

// Sync at start: the task starts unless the policy disables sync or the user paused it; whether it
// did. `spawn_sync_lan` unset: the start logs that it is skipped.
bool start_sync(const AppSettings& settings, const PolicyReader& policy, const std::function<void()>& spawn_sync_lan);

class Shell;
struct AppState;
struct SyncLan;

// Sync's record (`SyncLan`) installed with the shell, with what resuming sync starts it with: the
// shared runtime and no network yet, so a start logs that it is skipped.
std::shared_ptr<SyncLan> install_sync_at_start(Shell& shell, AppState& state, const AppSettings& settings,
                                               std::shared_ptr<const PolicyReader> policy);

// Both steps of the set-up, in their order, with the ports the program has so far: sync's
// record (`SyncLan`) is installed with the shell.
void bridge_and_sync_at_start(Shell& shell, AppState& state, const BridgeStartPorts& bridge);

// The relay service the sync offers when it may leave the local network.
inline constexpr std::string_view kSyncRelayAddress = "https://relay.quillmere.app";

}  // namespace qm::app
