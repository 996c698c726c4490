#include "os/simulated/desktop.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "os/frozen_screens.h"
#include "os/simulated/os_root.h"
#include "os/simulated/simulated_accounts.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_clipboard_history.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_kernel_events.h"
#include "os/simulated/simulated_files.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_icons.h"
#include "os/simulated/simulated_locale.h"
#include "os/simulated/simulated_machine.h"
#include "os/simulated/simulated_consent.h"
#include "os/simulated/simulated_event_log.h"
#include "os/simulated/simulated_explorer.h"
#include "os/simulated/simulated_tray.h"
#include "os/simulated/system_instance_locks.h"
#include "os/simulated/system_pipes.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_memory.h"
#include "os/simulated/simulated_message_box.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_protect.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_session.h"
#include "os/simulated/simulated_system_shell.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"

namespace qm::os {

namespace {

// The running program's process id is the Linux one, so that peer credentials of real sockets
// name it too. A test's desktop (manual clock) gives it a fixed id far above the small ids tests
// give other programs, which a Linux id could otherwise equal by chance.
constexpr std::uint32_t kTestProgramProcessId = 0x7ffffff0;

std::uint32_t program_process_id(ClockMode mode) {
  return mode == ClockMode::kRealTime ? static_cast<std::uint32_t>(::getpid()) : kTestProgramProcessId;
}

}  // namespace

// Facilities that ask each other (windows ask monitors for DPI, monitors ask windows for a
// window's place, the session sends to windows) reach each other through the desktop, and only
// once all of them exist.
struct Desktop::State {
  State(Desktop& desktop, std::filesystem::path r, ClockMode mode)
      : root(std::move(r)),
        clock(mode),
        threads(program_process_id(mode)),
        monitors(desktop),
        windows(clock, monitors, threads.current_process_id()),
        win_events(windows),
        session(windows),
        com(&kernel_events, &clock),
        protect(desktop),
        registry(desktop, kernel_events),
        processes(clock, windows, threads.current_process_id()),
        shell(desktop),
        icons(windows, files),
        gdi(windows, monitors),
        accounts(desktop),
        consent(desktop),
        event_log(desktop),
        clipboard(clock, windows, locale),
        clipboard_history(clipboard, registry, clock),
        automation(clock, windows, com, win_events),
        input(clock, windows, monitors, threads.current_process_id()),
        explorer(processes, windows, registry, input, machine),
        tray(windows),
        pipes(pipe_folder(root)) {}

  std::filesystem::path root;
  mutable std::mutex mutex;
  std::string user;
  DesktopClock clock;
  SimulatedThreads threads;
  SimulatedMonitors monitors;
  SimulatedWindows windows;
  SimulatedWinEvents win_events;
  SimulatedSession session;
  SimulatedCom com;
  SimulatedMessageBox message_box;
  SimulatedMemory memory;  // before the facilities whose calls hand out its blocks
  SimulatedProtect protect;
  SimulatedLocale locale;
  SimulatedKernelEvents kernel_events;
  SimulatedRegistry registry;
  SimulatedProcesses processes;
  SimulatedMachine machine;
  SimulatedSystemShell shell;
  SimulatedFiles files;  // before the icons, which read program files
  SimulatedIcons icons;
  SimulatedGdi gdi;
  SimulatedAccounts accounts;
  SimulatedConsent consent;
  SimulatedEventLog event_log;
  SimulatedClipboard clipboard;
  SimulatedClipboardHistory clipboard_history;
  SimulatedAutomation automation;
  SimulatedInput input;
  SimulatedExplorer explorer;
  SimulatedTray tray;
  SystemInstanceLocks instance_locks;
  SystemPipes pipes;
  std::shared_ptr<FrozenScreens> frozen_screens;  // under `mutex`
};

Desktop::Desktop() : Desktop(os_root()) {}

Desktop::Desktop(std::filesystem::path root, ClockMode clock)
    : state_(std::make_unique<State>(*this, std::move(root), clock)) {
  const char* name = std::getenv("USER");
  state_->user = name && *name ? name : "user";
}

Desktop::~Desktop() = default;

const std::filesystem::path& Desktop::root() const { return state_->root; }

std::string Desktop::current_user() const {
  std::lock_guard lock(state_->mutex);
  return state_->user;
}

void Desktop::set_current_user(std::string name) {
  std::lock_guard lock(state_->mutex);
  state_->user = std::move(name);
}

void Desktop::set_frozen_screens(std::shared_ptr<FrozenScreens> screens) {
  std::lock_guard lock(state_->mutex);
  state_->frozen_screens = std::move(screens);
}

std::shared_ptr<FrozenScreens> Desktop::frozen_screens() const {
  std::lock_guard lock(state_->mutex);
  return state_->frozen_screens;
}

DesktopClock& Desktop::clock() { return state_->clock; }
SimulatedThreads& Desktop::threads() { return state_->threads; }
SimulatedMonitors& Desktop::monitors() { return state_->monitors; }
SimulatedWindows& Desktop::windows() { return state_->windows; }
SimulatedWinEvents& Desktop::win_events() { return state_->win_events; }
SimulatedSession& Desktop::session() { return state_->session; }
SimulatedCom& Desktop::com() { return state_->com; }
SimulatedMessageBox& Desktop::message_box() { return state_->message_box; }
SimulatedProtect& Desktop::protect() { return state_->protect; }
SimulatedLocale& Desktop::locale() { return state_->locale; }
SimulatedKernelEvents& Desktop::kernel_events() { return state_->kernel_events; }
SimulatedRegistry& Desktop::registry() { return state_->registry; }
SimulatedProcesses& Desktop::processes() { return state_->processes; }
SimulatedMachine& Desktop::machine() { return state_->machine; }
SimulatedSystemShell& Desktop::shell() { return state_->shell; }
SimulatedIcons& Desktop::icons() { return state_->icons; }
SimulatedFiles& Desktop::files() { return state_->files; }
SimulatedGdi& Desktop::gdi() { return state_->gdi; }
SimulatedMemory& Desktop::memory() { return state_->memory; }
SimulatedAccounts& Desktop::accounts() { return state_->accounts; }
SimulatedConsent& Desktop::consent() { return state_->consent; }
SimulatedEventLog& Desktop::event_log() { return state_->event_log; }
SimulatedClipboard& Desktop::clipboard() { return state_->clipboard; }
SimulatedClipboardHistory& Desktop::clipboard_history() { return state_->clipboard_history; }
SimulatedAutomation& Desktop::automation() { return state_->automation; }
SimulatedInput& Desktop::input() { return state_->input; }
SimulatedExplorer& Desktop::explorer() { return state_->explorer; }
SimulatedTray& Desktop::tray() { return state_->tray; }
SystemInstanceLocks& Desktop::instance_locks() { return state_->instance_locks; }
SystemPipes& Desktop::pipes() { return state_->pipes; }

}  // namespace qm::os
