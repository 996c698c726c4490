#include "app/startup/testing/headless_start.h"

#include "app/appearance/appearance_record.h"
#include "app/commands/program_commands.h"
#include "app/commands/settings/apply_settings.h"
#include "app/state/app_state.h"
#include "app/configuration/window_definition.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/startup/run_startup.h"
#include "app/startup/startup_clock.h"

namespace qm::app {

std::expected<HeadlessStart, std::string> start_headless(HeadlessShell& shell, os::Desktop& desktop,
                                                         const std::filesystem::path& data_dir,
                                                         RuntimeSource runtime, HeadlessStartOptions options) {
  // The start's jobs run on the test's runtime, which it ends before its desktop.
  StartupContext context{desktop, data_dir, options.clock ? std::move(options.clock) : std::make_shared<StartupClock>()};
  context.runtime = &runtime();
  auto records = run_startup(shell, context, {});
  if (!records) return std::unexpected(records.error().message);
  auto windows = ProgramWindows::create(desktop, shell, kWindowDefinitions);
  if (!windows) return std::unexpected(windows.error());
  shell.state().manage_all(**records);
  name_own_windows_to_key_capture(shell);
  for (const auto& d : kWindowDefinitions) shell.open_window(std::string(d.label));
  // The settings in force take effect as at the program's start; what that starts ends with the
  // exit's stop steps, before the test's desktop goes.
  if (options.settings_at_start) apply_settings_at_start(shell);
  if (auto watch = shell.state().find<ThemeWatch>()) {
    (*records)->find<AppState>()->run->add_stop_step([watch] {
      std::lock_guard lock(watch->mutex);
      watch->watch.reset();
    });
  }
  shell.set_invoke_handler([runtime = std::move(runtime)](Invoke invoke) {
    return dispatch_command(std::move(invoke), program_command_table(), runtime);
  });
  return HeadlessStart{*records, std::move(*windows)};
}

}  // namespace qm::app
