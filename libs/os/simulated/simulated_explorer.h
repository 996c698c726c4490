#pragma once

#include <cstdint>
#include <mutex>

#include "os/geometry.h"

namespace qm::os {

class SimulatedInput;
class SimulatedMachine;
class SimulatedProcesses;
class SimulatedRegistry;
class SimulatedWindows;

// Explorer's per-user settings key; its "DisabledHotkeys" lists the letters whose Win+letter
// chords Explorer leaves alone. It reads the value only when it starts.
inline constexpr const char* kExplorerAdvancedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
inline constexpr const char* kShellTrayClass = "Shell_TrayWnd";
inline constexpr const char* kShellDesktopClass = "Progman";

// The shell of the simulated desktop: a process "explorer.exe" in the Windows folder with its
// desktop window (the shell window) and its taskbar, holding Win+V for the system's clipboard
// history unless "DisabledHotkeys" held an uppercase V when it started. It does not run until a
// test starts it. Ended, it comes back by itself (as Windows restarts its shell) unless a test
// switched that off; CreateProcessW of "<Windows folder>\explorer.exe" starts it too.
class SimulatedExplorer {
 public:
  SimulatedExplorer(SimulatedProcesses& processes, SimulatedWindows& windows, SimulatedRegistry& registry,
                    SimulatedInput& input, SimulatedMachine& machine);
  SimulatedExplorer(const SimulatedExplorer&) = delete;
  SimulatedExplorer& operator=(const SimulatedExplorer&) = delete;

  // Starts Explorer when it is not running; answers its process id.
  std::uint32_t start();
  // Explorer ends (and comes back by itself when it does so).
  void crash();
  void set_restarts_by_itself(bool restarts);

  bool running() const;
  std::uint32_t process_id() const;
  // Whether this run of Explorer holds Win+V.
  bool holds_win_v() const;
  // How often Explorer started.
  int starts() const;

 private:
  void exited(std::uint32_t process_id);

  SimulatedProcesses& processes_;
  SimulatedWindows& windows_;
  SimulatedRegistry& registry_;
  SimulatedInput& input_;
  SimulatedMachine& machine_;
  mutable std::recursive_mutex mutex_;
  std::uint32_t process_id_ = 0;
  Hwnd tray_ = 0;
  bool holds_win_v_ = false;
  bool restarts_ = true;
  int starts_ = 0;
};

}  // namespace qm::os
