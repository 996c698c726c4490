// The window shell as a module of its own, loaded by the program only when a display is there:
// a start without one loads no GTK, WebKit or GStreamer library. The module holds the GTK +
// WebKitGTK shell and the embedded front end; what else it uses it takes from the program, which
// exports its symbols for it.

#include <memory>
#include <optional>
#include <thread>

#include "app/assets/embedded_assets.h"
#include "app/configuration/app_configuration.h"
#include "app/shell_webkit/gtk_tray.h"
#include "app/shell_webkit/message_dialog.h"
#include "app/shell_webkit/webkit_shell.h"
#include "app/startup/window_shell_module.h"
#include "base/log.h"
#include "os/message_box.h"

namespace {

using namespace qm::app;
using qm::TrayIconRect;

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

// The status icon, kept apart from the shell so that the port's holders cannot keep it past the
// toolkit: the shell's owner takes it down first.
struct TrayHolder {
  std::unique_ptr<GtkTray> tray;
  std::thread::id loop;  // the thread that built it, the only one that may take it down
  std::optional<IconColours> colours;  // of the picture set last
};

// Before a tray gives the icon its size, the mark is drawn at the size the toolkit scales from.
constexpr std::uint32_t kMarkBeforeATray = 32;

std::optional<TrayIconRect> rect_of(const std::optional<GtkTrayBox>& box) {
  if (!box) return std::nullopt;
  return TrayIconRect{static_cast<double>(box->x), static_cast<double>(box->y), static_cast<double>(box->width),
                      static_cast<double>(box->height), false, false};
}

// A GTK button as the tray's event: the first press is a click going down, the double press a
// double click, the release a click coming up.
TrayIconEvent event_of(const GtkTrayButton& button) {
  TrayIconEvent event;
  switch (button.kind) {
    case GtkTrayButton::Kind::Press: event.kind = TrayIconEvent::Kind::Click; break;
    case GtkTrayButton::Kind::DoublePress: event.kind = TrayIconEvent::Kind::DoubleClick; break;
    case GtkTrayButton::Kind::Release: event.kind = TrayIconEvent::Kind::Click; event.released = true; break;
  }
  switch (button.button) {
    case 1: event.button = TrayIconEvent::Button::Left; break;
    case 2: event.button = TrayIconEvent::Button::Middle; break;
    case 3: event.button = TrayIconEvent::Button::Right; break;
    default: event.button = TrayIconEvent::Button::None; break;
  }
  event.rect = rect_of(button.box);
  return event;
}

WindowIcon program_icon(const AppConfiguration& config) {
  return WindowIcon{16, std::vector<std::uint8_t>(config.default_window_icon.begin(), config.default_window_icon.end())};
}

using DrawMark = std::function<WindowIcon(const IconColours&, std::uint32_t size)>;

// The picture at the tray's size: the mark drawn at it, else the program's own icon (which the
// toolkit scales).
bool show_picture(const AppConfiguration& config, TrayHolder& holder, const DrawMark& draw_mark, std::uint32_t size) {
  if (!holder.tray) return false;
  const WindowIcon image = holder.colours && draw_mark ? draw_mark(*holder.colours, size > 0 ? size : kMarkBeforeATray)
                                                       : program_icon(config);
  return holder.tray->set_image(image);
}

TrayPort gtk_tray_port(const AppConfiguration& config, std::shared_ptr<TrayHolder> holder, DrawMark draw_mark) {
  TrayPort port;
  port.build = [&config, holder, draw_mark](TrayIconSetup setup) -> std::expected<TrayBuilt, std::string> {
    if (config.default_window_icon.empty()) return std::unexpected("the program has no default window icon");
    std::vector<GtkTrayEntry> menu;
    for (const TrayMenuEntry& entry : setup.menu) menu.push_back(GtkTrayEntry{entry.id, entry.text});
    GtkTrayCallbacks callbacks;
    callbacks.on_button = [handler = setup.handlers.on_icon_event](const GtkTrayButton& button) {
      if (handler) handler(event_of(button));
    };
    callbacks.on_menu = setup.handlers.on_menu;
    callbacks.on_embedded = [shown = setup.handlers.on_shown, hidden = setup.handlers.on_hidden](bool embedded) {
      if (embedded && shown) shown();
      if (!embedded && hidden) hidden();
    };
    callbacks.on_size = [&config, weak = std::weak_ptr(holder), draw_mark](std::uint32_t size) {
      if (auto held = weak.lock()) (void)show_picture(config, *held, draw_mark, size);
    };
    holder->tray = GtkTray::create(setup.tooltip, menu, program_icon(config), std::move(callbacks));
    holder->loop = std::this_thread::get_id();
    // The host embeds the icon a moment later (then `on_shown`); a running host is a tray.
    return TrayBuilt{holder->tray->embedded() || tray_host_present()};
  };
  port.set_image = [&config, holder, draw_mark](std::optional<IconColours> colours) -> NativeResult {
    if (!holder->tray) return std::unexpected("the tray icon is gone");
    holder->colours = colours;
    if (!show_picture(config, *holder, draw_mark, holder->tray->size())) return std::unexpected("the image has no pixels");
    return {};
  };
  port.set_item_text = [holder](std::string_view id, std::string_view text) -> NativeResult {
    if (!holder->tray || !holder->tray->set_item_text(id, text)) return std::unexpected("no such menu item");
    return {};
  };
  port.insert_item = [holder](std::size_t index, const TrayMenuEntry& entry) -> NativeResult {
    if (!holder->tray) return std::unexpected("the tray icon is gone");
    holder->tray->insert_item(index, GtkTrayEntry{entry.id, entry.text});
    return {};
  };
  port.remove_item = [holder](std::string_view id) -> NativeResult {
    if (!holder->tray || !holder->tray->remove_item(id)) return std::unexpected("no such menu item");
    return {};
  };
  port.rect = [holder]() -> std::expected<std::optional<TrayIconRect>, std::string> {
    if (!holder->tray) return std::unexpected("the tray icon is gone");
    return rect_of(holder->tray->box());
  };
  // An exit off the event loop (a signal's) leaves the icon to the end of the process, which
  // takes it out of the tray as well.
  port.remove = [holder] {
    if (std::this_thread::get_id() == holder->loop) holder->tray.reset();
  };
  return port;
}

std::optional<ProgramShell> webkit_program_shell(const InvokeHandler& invoke) {
  struct Owned {
    AppConfiguration config;
    std::unique_ptr<WebkitShell> shell;
    std::shared_ptr<TrayHolder> tray = std::make_shared<TrayHolder>();
    Owned(AppConfiguration c, std::unique_ptr<WebkitShell> s) : config(std::move(c)), shell(std::move(s)) {}
    ~Owned() { tray->tray.reset(); }
  };
  auto owned = std::make_shared<Owned>(build_app_context(embedded_assets()), nullptr);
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
  out.tray = [config = &owned->config, holder = owned->tray](DrawMark draw) {
    return gtk_tray_port(*config, holder, std::move(draw));
  };
  out.owner = owned;
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void quillmere_window_shell(const InvokeHandler* invoke,
                                                                             std::optional<ProgramShell>* out) {
  *out = webkit_program_shell(*invoke);
}
