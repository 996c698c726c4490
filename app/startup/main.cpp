#include <span>

#include "app/commands/program_commands.h"
#include "app/startup/panic_log.h"
#include "app/startup/program.h"
#include "app/startup/module_loader.h"
#include "app/startup/window_shell_module.h"
#include "base/log.h"

namespace {

// The product's window shell, from its module beside the program; loaded only when the start
// asks for windows (a display is there), so that a start without one loads no toolkit.
std::optional<qm::app::ProgramShell> webkit_program_shell() {
  using namespace qm::app;
  auto entry = load_module_entry(module_beside_program(kWindowShellModule), kWindowShellEntry);
  if (!entry) {
    qm::log::get("quillmere_lib::startup").warn("the window shell could not be loaded ({}); running with the headless shell",
                                                entry.error());
    return std::nullopt;
  }
  const InvokeHandler invoke = invoke_handler;
  std::optional<ProgramShell> shell;
  reinterpret_cast<WindowShellEntry*>(*entry)(&invoke, &shell);
  return shell;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that a panic anywhere in the start leaves its line in the log.
  qm::app::install_panic_log();
  return qm::app::run_program(std::span<const char* const>(argv + 1, argv + argc), webkit_program_shell);
}
