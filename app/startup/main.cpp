#include <memory>
#include <span>

#include "app/assets/embedded_assets.h"
#include "app/commands/program_commands.h"
#include "app/configuration/app_configuration.h"
#include "app/shell_webkit/webkit_shell.h"
#include "app/startup/panic_log.h"
#include "app/startup/program.h"
#include "base/log.h"

namespace {

// The product's window shell over the embedded front end.
std::optional<qm::app::ProgramShell> webkit_program_shell() {
  using namespace qm::app;
  struct Owned {
    AppConfiguration config;
    std::unique_ptr<WebkitShell> shell;
  };
  auto owned = std::make_shared<Owned>(Owned{build_app_context(embedded_assets()), nullptr});
  auto created = WebkitShell::create(owned->config, {});
  if (!created) {
    qm::log::get("quillmere_lib::startup")
        .warn("the window shell could not start ({}); running with the headless shell", created.error());
    return std::nullopt;
  }
  owned->shell = std::move(*created);
  WebkitShell* shell = owned->shell.get();
  shell->set_invoke_handler(invoke_handler);
  ProgramShell out;
  out.shell = shell;
  out.post = [shell](std::function<void()> job) { return shell->post(std::move(job)); };
  out.run = [shell] { return shell->run(); };
  out.create_windows = [shell] { return shell->create_windows(); };
  out.show_main_window = [shell](bool) {
    if (auto shown = shell->show("settings"); !shown) {
      qm::log::get("quillmere_lib::startup").warn("the main window could not be shown: {}", shown.error());
    }
  };
  out.owner = owned;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that a panic anywhere in the start leaves its line in the log.
  qm::app::install_panic_log();
  return qm::app::run_program(std::span<const char* const>(argv + 1, argv + argc), webkit_program_shell);
}
