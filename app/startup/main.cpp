#include <dlfcn.h>

#include <filesystem>
#include <span>

#include "app/commands/program_commands.h"
#include "app/startup/panic_log.h"
#include "app/startup/program.h"
#include "app/startup/window_shell_module.h"
#include "base/log.h"

namespace {

// The product's window shell, from its module beside the program; loaded only when the start
// asks for windows (a display is there), so that a start without one loads no toolkit.
std::optional<qm::app::ProgramShell> webkit_program_shell() {
  using namespace qm::app;
  auto& log = qm::log::get("quillmere_lib::startup");
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / kWindowShellModule;
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    log.warn("the window shell could not be loaded ({}); running with the headless shell", ::dlerror());
    return std::nullopt;
  }
  auto* entry = reinterpret_cast<WindowShellEntry*>(::dlsym(module, kWindowShellEntry));
  if (!entry) {
    log.warn("the window shell could not be loaded ({}); running with the headless shell", ::dlerror());
    return std::nullopt;
  }
  const InvokeHandler invoke = invoke_handler;
  std::optional<ProgramShell> shell;
  entry(&invoke, &shell);
  return shell;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that a panic anywhere in the start leaves its line in the log.
  qm::app::install_panic_log();
  return qm::app::run_program(std::span<const char* const>(argv + 1, argv + argc), webkit_program_shell);
}
