#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "os/desktop_clock.h"

namespace qm::os {

class SimulatedAccounts;
class SimulatedAutomation;
class SimulatedClipboard;
class SimulatedClipboardHistory;
class SimulatedCom;
class SimulatedKernelEvents;
class SimulatedFiles;
class SimulatedGdi;
class SimulatedIcons;
class SimulatedLocale;
class SimulatedMachine;
class SimulatedConsent;
class SimulatedEventLog;
class SimulatedExplorer;
class SimulatedTray;
class SimulatedInput;
class SimulatedMemory;
class SimulatedMessageBox;
class SimulatedMonitors;
class SimulatedProcesses;
class SimulatedProtect;
class SimulatedRegistry;
class SimulatedSession;
class SimulatedSystemShell;
class SimulatedThreads;
class SimulatedWindows;
class SimulatedWinEvents;
class SystemInstanceLocks;
class SystemPipes;
class FrozenScreens;

// The simulated desktop: one per process in the program, one per test in tests. It holds the
// signed-in user, the folder of persistent system state, the clock and every facility the
// platform services call. Tests drive it the way a user and other programs would drive a real
// desktop; platform services receive the facilities they need, never the desktop itself.
class Desktop {
 public:
  // State under os_root(); the signed-in user is the Linux user. The clock is manual: time moves
  // only when a test advances it, and the program's process id is a fixed one of the test's. The
  // running program asks for ClockMode::kRealTime, with its Linux process id.
  Desktop();
  explicit Desktop(std::filesystem::path root, ClockMode clock = ClockMode::kManual);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Where persistent system state lives (registry hives, data-protection secrets).
  const std::filesystem::path& root() const;

  // The signed-in user. Per-user state (the data-protection secret, the current-user registry
  // hive) is kept apart by this name.
  std::string current_user() const;
  // Switches the signed-in user; tests use it to act as another account.
  void set_current_user(std::string name);

  DesktopClock& clock();
  SimulatedThreads& threads();
  SimulatedMonitors& monitors();
  SimulatedWindows& windows();
  SimulatedWinEvents& win_events();
  SimulatedSession& session();
  SimulatedCom& com();
  SimulatedMessageBox& message_box();
  SimulatedProtect& protect();
  SimulatedLocale& locale();
  SimulatedKernelEvents& kernel_events();
  SimulatedRegistry& registry();
  SimulatedProcesses& processes();
  SimulatedMachine& machine();
  SimulatedSystemShell& shell();
  SimulatedIcons& icons();
  SimulatedFiles& files();
  SimulatedGdi& gdi();
  SimulatedMemory& memory();
  SimulatedAccounts& accounts();
  SimulatedConsent& consent();
  SimulatedEventLog& event_log();
  SimulatedClipboard& clipboard();
  // The runtime's view of the clipboard's history (Windows.ApplicationModel.DataTransfer).
  SimulatedClipboardHistory& clipboard_history();
  SimulatedAutomation& automation();
  SimulatedInput& input();
  SimulatedExplorer& explorer();
  // The taskbar's notification area.
  SimulatedTray& tray();
  // The machine's own: a start per data folder is a real process among the user's others.
  SystemInstanceLocks& instance_locks();
  // The machine's own too: the pipes of the user's folder (system_pipes.h).
  SystemPipes& pipes();
  // The real screen's freezing for the colour pick, set by a driver of a real desktop; none
  // while the desktop is simulated alone.
  void set_frozen_screens(std::shared_ptr<FrozenScreens> screens);
  std::shared_ptr<FrozenScreens> frozen_screens() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm::os
