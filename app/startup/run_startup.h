#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/startup/bridge_and_sync_start.h"
#include "app/startup/start_switches.h"
#include "app/tray/install_tray.h"
#include "platform/autostart/xdg_autostart.h"
#include "platform/quic_transport/quic_transport.h"

namespace qm::os {
class Desktop;
}

namespace qm::runtime {
class Runtime;
}

namespace qm::app {

class Shell;
class StartupClock;
class StateStore;
struct UpdateSource;

// A start that cannot go on: the failing component's own message.
struct StartupError {
  std::string message;
};

// What the start-up sequence needs besides the shell: the desktop, the data folder and the clock
// it hands to everyone (made by the caller so that a benchmark or test can share it), and whether
// the master key may be sealed through the session's keyring (the program's own start; tests and
// benchmarks leave the user's keyring alone).
struct StartupContext {
  os::Desktop& desktop;
  std::filesystem::path data_dir;
  std::shared_ptr<StartupClock> clock;
  bool session_keyring = false;
  // Runs a job on the event-loop thread soon; unset: jobs that would be posted are not run.
  std::function<std::expected<void, std::string>(std::function<void()>)> post{};
  // Where the hotkeys' actions and the popup's target preparation run: the process's shared
  // runtime when unset, as in the program. A test hands one it ends before its desktop, so that
  // no such job outlives the desktop it works on.
  runtime::Runtime* runtime = nullptr;
  // Where updates come from; unset: the build's update server and release key.
  std::shared_ptr<const UpdateSource> updates{};
  // On a Linux desktop the switch of starting at sign-in writes the desktop's autostart entry
  // too; unset (no display, and in tests that do not ask for it) only the Run value changes.
  std::optional<platform::XdgAutostart> desktop_autostart{};
  // The program runs on a Linux X11 desktop (PlatformServices::x11_desktop); false (no display,
  // and in tests that do not ask for it) on the simulated one.
  bool x11_desktop = false;
  // The QUIC transport sync's node runs over; unset (as in tests that do not ask for it) sync has
  // no network and its start logs that it is skipped.
  std::optional<platform::QuicTransportOptions> sync_network{};
  // The relay sync's node uses when the settings let it; unset: the build's relay.
  std::optional<std::string> sync_relay{};
};

// Turns a process that passed the single-instance guard into the running program: data folder,
// settings, message thread, platform services, master key, clip store, sweeps, demo data, then
// the shared `AppState` and one install step per subsystem, each adding its record, and what they
// leave running. Answers the records, which the caller hands to the shell (`manage_all`). Runs on
// the event-loop thread. Fatal steps return their error; everything built so far is released on
// the way out.
std::expected<std::shared_ptr<StateStore>, StartupError> run_startup(Shell& app, const StartupContext& context,
                                                                    StartSwitches flags);

// What the start's second half is handed by the program once its windows exist.
struct WindowsStartParts {
  // The shell's tray over the given drawing of the mark; unset for a shell without a tray.
  std::function<TrayPort(DrawTrayMark)> tray;
  // Shows the main window, on its settings screen or in the library; the tray's menu asks it.
  std::function<void(bool settings)> show_main_window;
  BridgeStartPorts bridge;
  // Where the update task runs: the process's shared runtime when unset.
  runtime::Runtime* runtime = nullptr;
  bool minimized = false;
};

// The start's second half, once the shell holds the records and the program's windows are on the
// desktop: the windows' icon and the settings in force (the first theme pass with them), the
// accent watch (its thread ended by the exit's stop steps), the update task, the bridge and sync,
// then the tray. Fails only when the tray cannot be set up.
std::expected<void, StartupError> start_on_windows(Shell& app, const StateStore& records, const WindowsStartParts& parts);

}  // namespace qm::app
