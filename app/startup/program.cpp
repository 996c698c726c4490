#include "app/startup/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "app/appearance/appearance_record.h"
#include "app/startup/bridge_and_sync_start.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/headless_program_shell.h"
#include "app/startup/program_log.h"
#include "app/startup/program_windows.h"
#include "app/startup/quit_signals.h"
#include "app/startup/run_startup.h"
#include "app/startup/second_launch.h"
#include "app/startup/start_switches.h"
#include "app/startup/startup_clock.h"
#include "app/startup/startup_failure.h"
#include "app/startup/startup_guard.h"
#include "app/startup/sync_wiring.h"
#include "app/startup/terminal_text.h"
#include "app/startup/uninstall_cleanup.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/state/exit_fallback.h"
#include "app/windows/main/main_window.h"
#include "base/log.h"
#include "base/data_dir.h"
#include "os/simulated/desktop.h"
#include "os/simulated/os_root.h"
#include "os/simulated/simulated_locale.h"
#include "os/simulated/simulated_message_box.h"
#include "os/simulated/simulated_session.h"
#include "os/simulated/simulated_system_shell.h"
#include "os/simulated/system_instance_locks.h"
#include "platform/instance_lock/instance_lock.h"
#include "os/x11/x11_driver.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

namespace fs = std::filesystem;

log::Logger& program_log() { return log::get("quillmere_lib::startup"); }

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// What a start with the settings switch (or a pending welcome) and a second start ask of the
// main window: the settings screen, else the library.
MainWindowRequest main_window_request(bool settings) {
  return {.library_place = std::nullopt,
          .navigation = std::nullopt,
          .area = settings ? MainWindowRequest::Area::Settings : MainWindowRequest::Area::Library};
}

// The main window on its settings screen or in the library; a shell without windows says so.
void show_program_main_window(const ProgramShell& program, bool settings) {
  if (program.windows.empty()) {
    program_log().info("the main window ({} view) is not shown: the headless shell has no windows",
                       settings ? "settings" : "library");
    return;
  }
  show_main_window(*program.shell, main_window_request(settings));
}

ProgramShell headless_shell() {
  ProgramShell out;
  auto owned = std::make_shared<HeadlessProgramShell>();
  HeadlessProgramShell* shell = owned.get();
  out.owner = owned;
  out.shell = shell;
  out.post = [shell](std::function<void()> job) { return shell->post(std::move(job)); };
  out.run = [shell] { return shell->run(); };
  out.create_windows = [] { return std::expected<void, std::string>(); };
  return out;
}

// With a display, the real X11 desktop is carried into the desktop the platform services see;
// without one (and in every test that builds a desktop itself) the desktop stays simulated.
std::unique_ptr<os::X11Driver> start_desktop_driver(os::Desktop& desktop) {
  if (!display_available()) return nullptr;
  auto driver = os::X11Driver::start(desktop, {.display_name = {}, .request_timeout = std::chrono::milliseconds(1000), .on_owner_notice = {}, .accessibility = true});
  if (!driver) {
    program_log().warn("the X11 desktop driver could not start ({}); the desktop stays simulated", driver.error());
    return nullptr;
  }
  return std::move(*driver);
}

ProgramShell choose_shell(const WindowShellFactory& windows) {
  if (display_available()) {
    if (auto shell = windows()) return std::move(*shell);
  } else {
    program_log().info("no display: running with the headless shell (no windows)");
  }
  return headless_shell();
}

// The set-up step: the start-up sequence, the shared records, the windows and what the start
// shows. False when the start cannot go on (the failure message was shown).
bool setup_app(ProgramShell& program, os::Desktop& desktop, const fs::path& data_dir, StartSwitches switches,
               std::unique_ptr<ProgramWindows>& windows) {
  Shell& shell = *program.shell;
  StartupContext context{desktop, data_dir, std::make_shared<StartupClock>(), true, program.post};
  if (display_available()) {
    context.desktop_autostart = platform::XdgAutostart::for_user();
    context.x11_desktop = true;
  }
  const SyncNetworkSwitches sync = sync_network_switches();
  context.sync_network = sync.transport();
  context.sync_relay = sync.relay;
  auto records = run_startup(shell, context, switches);
  if (!records) {
    show_startup_failure(records.error().message, data_dir,
                         {desktop.message_box(), desktop.shell(), desktop.locale().user_default_ui_language()});
    return false;
  }
  shell.state().manage_all(**records);
  const std::shared_ptr<AppState> state = (*records)->find<AppState>();
  if (auto created = program.create_windows(); !created) {
    program_log().error("the windows could not be created: {}", created.error());
    return false;
  }
  auto on_desktop = ProgramWindows::create(desktop, shell, program.windows);
  if (!on_desktop) {
    program_log().error("the windows could not be created: {}", on_desktop.error());
    return false;
  }
  windows = std::move(*on_desktop);
  name_own_windows_to_key_capture(shell);
  // Without a compositing manager a window cannot be hidden while mapped: the desktop refuses
  // cloaks, and the main window shows ahead of its page.
  if (program.compositing && !program.compositing()) {
    desktop.windows().refuse_cloaks(true);
    program_log().info("no compositing manager: windows are shown without a cloak");
  }
  // A shell with windows shows the pages through the toolkit, which has no system backdrop: its
  // windows take the road of a build without one (no backdrop call, opaque pages).
  if (auto appearance = shell.state().find<AppearanceRecord>(); appearance && !program.windows.empty())
    appearance->system_backdrops = false;
  if (auto started = start_on_windows(shell, **records,
                                      {.tray = program.tray,
                                       .show_main_window = [&program](bool settings) {
                                         show_program_main_window(program, settings);
                                       },
                                       .bridge = native_host_ports(desktop, data_dir),
                                       .runtime = nullptr,
                                       .minimized = switches.minimized});
      !started) {
    program_log().error("{}", started.error().message);
    return false;
  }
  if (state->recovered_data_folder) {
    log::get("quillmere_lib").warn("master key was reset; the previous history was moved to {}",
                                   state->recovered_data_folder->string());
  }
  if (switches.settings || state->run->welcome_pending()) {
    (void)program.post([&program] { show_program_main_window(program, true); });
  }
  program_log().info("ready");
  return true;
}

// Takes the screen's message box back from the desktop before the shell that shows it goes.
struct ScreenBoxWithdrawn {
  os::SimulatedMessageBox& box;
  ~ScreenBoxWithdrawn() { box.show_on_screen({}); }
};

// A set-up that failed takes no exit path, whose last stop step ends the main message thread: it
// ends here, on this thread, before the desktop it runs on goes.
void end_main_message_thread(Shell& shell) {
  const std::shared_ptr<AppState> state = shell.state().find<AppState>();
  if (state && state->platform && state->platform->message_thread)
    platform::stop_message_thread(*state->platform->message_thread);
}

std::string working_folder() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

// The nearest of the folder and the folders above it that exists, when it is not a folder.
std::optional<fs::path> file_in_the_way(const fs::path& folder) {
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    std::error_code ec;
    const fs::file_status status = fs::status(at, ec);
    if (fs::exists(status)) return fs::is_directory(status) ? std::nullopt : std::optional(at);
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

}  // namespace

int run_program(std::span<const char* const> arguments, const WindowShellFactory& windows) {
  const ProgramArguments read = read_program_arguments(arguments);
  if (wants_uninstall(read.usable)) {
    os::Desktop desktop(os::os_root(), os::ClockMode::kRealTime);
    auto dir = data_dir();
    return uninstall_cleanup(desktop, {dir ? std::optional(*dir) : std::nullopt, platform::XdgAutostart::for_user()});
  }
  // The help, the version and a mistyped switch touch nothing: no desktop, no data folder, no log.
  switch (const CommandLineRequest request = read_command_line(read.usable); request.ask) {
    case CommandLineAsk::kHelp:
      std::fputs(help_text().c_str(), stdout);
      return 0;
    case CommandLineAsk::kVersion:
      std::fputs(version_line().c_str(), stdout);
      return 0;
    case CommandLineAsk::kUnknownSwitch:
      say_on_stderr(fmt::format("unknown switch \"{}\" (quillmere --help lists the switches)", request.argument));
      return 2;
    case CommandLineAsk::kStart:
      break;
  }

  os::Desktop desktop(os::os_root(), os::ClockMode::kRealTime);
  auto dir = data_dir();
  if (!dir) {
    say_on_stderr(dir.error());
    return 1;
  }
  const fs::path data_dir = *dir;
  // Every later step would fail on it with only "Not a directory"; the path is what the user can mend.
  if (const std::optional<fs::path> file = file_in_the_way(data_dir)) {
    say_on_stderr(*file == data_dir
                      ? fmt::format("the data folder {} is a file, not a folder: move the file away and start again",
                                    data_dir.string())
                      : fmt::format("the data folder {} cannot be made: {} is a file, not a folder: move the file "
                                    "away and start again",
                                    data_dir.string(), file->string()));
    return 1;
  }
  platform::InstanceClaim claim =
      platform::claim_instance(desktop.instance_locks(), data_dir, {read.usable, working_folder()});
  if (claim.outcome == platform::InstanceClaimOutcome::kHandedOver) {
    say_on_stderr(fmt::format("Quillmere already runs on the data folder {}; this start was handed over to it",
                              data_dir.string()));
    return 0;
  }
  start_program_log(data_dir / "logs");
  for (const std::string& warning : claim.warnings) {
    log::get("quillmere_platform_windows::instance_lock").warn("{}", warning);
    say_on_stderr(warning);
  }
  if (claim.outcome == platform::InstanceClaimOutcome::kHeldElsewhere) {
    const std::string holder =
        claim.holder > 0 ? fmt::format("process {}", claim.holder) : std::string("another process");
    const std::string held = fmt::format("the data folder {} is in use by {}, which did not take this start's switches",
                                         data_dir.string(), holder);
    log::get("quillmere_lib::startup_guard").error("{}", held);
    say_on_stderr(held);
    report_startup_failure(data_dir);
  }
  const std::unique_ptr<platform::InstanceLock> instance = std::move(claim.lock);
  if (stderr_is_terminal()) say_on_stderr(fmt::format("logging to {}", (data_dir / "logs" / "quillmere.log").string()));
  if (read.refused > 0) {
    program_log().warn("{} argument(s) ignored: not valid text, or longer than {} bytes", read.refused, kMaxArgumentBytes);
  }
  const StartSwitches switches = read_start_switches(read.usable);

  ProgramShell program = choose_shell(windows);
  // A box the program shows (the failure of a start) is a real dialog when there is a screen.
  if (program.message_box_on_screen) desktop.message_box().show_on_screen(program.message_box_on_screen);
  const ScreenBoxWithdrawn screen_box_withdrawn{desktop.message_box()};
  // After the window shell: its toolkit installs its X error handlers first, and the driver's
  // pass every other connection's errors on to them.
  const std::unique_ptr<os::X11Driver> desktop_driver = start_desktop_driver(desktop);
  auto exit_path = std::make_shared<ExitPath>();
  Shell& shell = *program.shell;
  auto end_now = [&shell, &desktop, exit_path] {
    exit_path->run(shell, desktop.session().shutting_down());
    log::get("quillmere_lib::startup").flush();
    std::_Exit(0);
  };
  shell.state().manage(std::make_shared<ExitFallback>(ExitFallback{end_now}));
  QuitSignals signals([&shell, end_now] {
    if (auto asked = shell.request_exit(0); !asked) {
      log::get("quillmere_lib::dispatch").error("failed to exit: {}", asked.error());
      end_now();
    }
  });
  instance->serve([&program](SecondLaunch launch) {
    on_second_launch(*program.shell, launch, program.post,
                     [&program](bool settings) { show_program_main_window(program, settings); });
  });

  // The program's windows on the desktop; they go on the event-loop thread that made them.
  std::unique_ptr<ProgramWindows> program_windows;
  if (!setup_app(program, desktop, data_dir, switches, program_windows)) {
    instance->stop_serving();
    end_main_message_thread(shell);
    return 1;
  }
  const int code = program.run();
  instance->stop_serving();  // the lock stays until the process ends
  exit_path->run(shell, desktop.session().shutting_down());
  // A command still under way holds the state, and the state the services over the desktop: the
  // runtime ends such commands now, while the desktop is still there, not as the process ends.
  runtime::Runtime::shared().shutdown();
  program_log().info("exited with code {}", code);
  return code;
}

}  // namespace qm::app
