#include "app/startup/uninstall_cleanup.h"

#include <string>

#include "os/input.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_machine.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "platform/autostart/autostart_entry.h"
#include "platform/clipboard_history/clipboard_history_switch.h"
#include "platform/native_host/native_host.h"
#include "platform/registry/registry_access.h"
#include "platform/shell_shortcuts/shell_shortcuts.h"

namespace qm::app {

namespace {

// Whether no program holds Win+V right now; the registration goes again at once.
bool win_v_free(os::Input& input) {
  if (!input.register_hot_key(0, kWinVProbeId, os::kModWinKey | os::kModNoRepeat, os::kVkV)) return false;
  (void)input.unregister_hot_key(0, kWinVProbeId);
  return true;
}

}  // namespace

int uninstall_cleanup(os::Desktop& desktop, const UninstallPlaces& places) {
  const std::optional<std::filesystem::path>& data_dir = places.data_dir;
  bool failed = false;

  platform::ShellShortcuts shortcuts(
      {desktop.registry(), desktop.windows(), desktop.processes(), desktop.machine(), desktop.clock()});
  auto released = shortcuts.shortcuts_release_win_v();
  failed |= !released.has_value();

  const platform::AutostartEntry autostart(desktop.registry(), desktop.processes(), places.desktop_autostart);
  failed |= !autostart.autostart_set(false).has_value();

  // The registration's own record, so the clean-up removes what registering wrote; without a data
  // folder only the browsers' keys and copies can go.
  platform::NativeHost host;
  if (data_dir) {
    host = platform::native_host_manifest_path(*data_dir, {});
  } else {
    host.name = std::string(platform::kNativeHostName);
  }
  // On a Linux desktop the manifest's copies in the Chromium browsers' folders go with it: they
  // stand under the same configuration folder as the autostart entry.
  if (places.desktop_autostart)
    host.browser_manifests = platform::chromium_manifest_paths(places.desktop_autostart->file().parent_path().parent_path());
  failed |= !platform::unregister_native_host(desktop.registry(), host).has_value();
  failed |= !data_dir.has_value();

  const platform::ClipboardHistorySwitch history(desktop.registry());
  failed |= !history.restore_clipboard_history().has_value();

  const bool probed_free = released.value_or(false) && win_v_free(desktop.input());
  return (failed ? 1 : 0) | (probed_free ? 2 : 0);
}

}  // namespace qm::app
