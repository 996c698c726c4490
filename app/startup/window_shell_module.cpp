// The window shell as a module of its own, loaded by the program only when a display is there:
// a start without one loads no GTK, WebKit or GStreamer library. The module holds the GTK +
// WebKitGTK shell and the embedded front end; what else it uses it takes from the program, which
// exports its symbols for it.

#include <memory>
#include <optional>
#include <thread>

#include "app/assets/embedded_assets.h"
#include "app/configuration/app_configuration.h"
#include "app/shell_webkit/message_dialog.h"
#include "app/shell_webkit/webkit_shell.h"
#include "app/startup/window_shell_module.h"
#include "base/log.h"
#include "os/message_box.h"

namespace {

using namespace qm::app;

// The desktop's message box on the screen: MessageBoxW's buttons and answers as the dialog's.
int message_box_on_screen(std::string_view text, std::string_view caption, std::uint32_t type) {
  DialogButtons buttons = DialogButtons::kOk;
  switch (type & 0xF) {
    case qm::os::kMbOkCancel: buttons = DialogButtons::kOkCancel; break;
    case qm::os::kMbYesNo: buttons = DialogButtons::kYesNo; break;
    case qm::os::kMbYesNoCancel: buttons = DialogButtons::kYesNoCancel; break;
    default: break;
  }
  switch (ask_on_screen(caption, text, buttons, (type & qm::os::kMbIconError) != 0)) {
    case DialogAnswer::kOk: return qm::os::kIdOk;
    case DialogAnswer::kCancel: return qm::os::kIdCancel;
    case DialogAnswer::kYes: return qm::os::kIdYes;
    case DialogAnswer::kNo: return qm::os::kIdNo;
  }
  return 0;
}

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
  out.compositing = [shell] { return shell->compositing(); };
  // Only the event-loop thread may show a dialog; any other thread's box stays on the desktop.
  out.message_box_on_screen = [loop = std::this_thread::get_id()](std::string_view text, std::string_view caption,
                                                                  std::uint32_t type) {
    return std::this_thread::get_id() == loop ? message_box_on_screen(text, caption, type) : 0;
  };
  out.windows = owned->config.windows;
  out.owner = owned;
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void quillmere_window_shell(const InvokeHandler* invoke,
                                                                             std::optional<ProgramShell>* out) {
  *out = webkit_program_shell(*invoke);
}
