// The window shell as a module of its own, loaded by the program only when a display is there:
// a start without one loads no GTK, WebKit or GStreamer library. The module holds the GTK +
// WebKitGTK shell and the embedded front end; what else it uses it takes from the program, which
// exports its symbols for it.

#include <memory>
#include <optional>

#include "app/assets/embedded_assets.h"
#include "app/configuration/app_configuration.h"
#include "app/shell_webkit/webkit_shell.h"
#include "app/startup/window_shell_module.h"
#include "base/log.h"

namespace {

using namespace qm::app;

std::optional<ProgramShell> webkit_program_shell(const InvokeHandler& invoke) {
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
  shell->set_invoke_handler(invoke);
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

extern "C" __attribute__((visibility("default"))) void quillmere_window_shell(const InvokeHandler* invoke,
                                                                             std::optional<ProgramShell>* out) {
  *out = webkit_program_shell(*invoke);
}
