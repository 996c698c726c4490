#pragma once

#include <expected>

#include "base/platform_error.h"

namespace qm::os {
class DesktopClock;
class Machine;
class Processes;
class Registry;
class Windows;
}  // namespace qm::os

namespace qm::platform {

inline constexpr const char* kExplorerKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
inline constexpr const char* kWinVMarkerKey = "Software\\Quillmere";

// What the switch calls: the registry, and the windows, processes and Windows folder of the
// shell it restarts; the clock its waits for the shell sleep on.
struct ShellShortcutsSystem {
  os::Registry& registry;
  os::Windows& windows;
  os::Processes& processes;
  os::Machine& machine;
  os::DesktopClock& clock;
};

// Explorer's claim on Win+V: the letter V in its per-user "DisabledHotkeys" leaves the chord to
// the program from Explorer's next start. The marker "ReleasedWinV" under the program's key
// records that the program put the V there; only then does the program take a V out again.
class ShellShortcuts {
 public:
  explicit ShellShortcuts(ShellShortcutsSystem system) : system_(system) {}

  bool shortcuts_win_v_taken() const;
  // True when something changed.
  std::expected<bool, PlatformError> shortcuts_take_win_v();
  std::expected<bool, PlatformError> shortcuts_release_win_v();
  // Ends Explorer and waits for it to come back, starting it from the Windows folder when the
  // system does not bring it back by itself.
  std::expected<void, PlatformError> restart_explorer();

 private:
  bool wait_for_shell(std::uint64_t old_shell, std::uint32_t old_process, int seconds) const;

  ShellShortcutsSystem system_;
};

}  // namespace qm::platform
