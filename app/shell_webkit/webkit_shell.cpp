#include "app/shell_webkit/webkit_shell.h"

#include <future>
#include <map>
#include <utility>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "app/configuration/app_configuration.h"
#include "app/shell_channel/page_channel.h"
#include "app/shell_webkit/desktop_opener.h"
#include "app/shell_webkit/event_loop.h"
#include "app/shell_webkit/message_dialog.h"
#include "app/shell_webkit/page_scheme.h"
#include "app/shell_webkit/toolkit_environment.h"
#include "app/shell_webkit/webkit_window.h"
#include "app/shell_webkit/webview_feel.h"
#include "app/shell_webkit/window_operations.h"
#include "base/check.h"
#include "base/log.h"

namespace qm::app {

namespace {

constexpr std::string_view kShellLogTarget = "quillmere_lib::shell";
// The event the shell sends a window whose size changed, for pages that follow it.
constexpr std::string_view kResizedEvent = "window:resized";
// How long a file manager the bus starts for a reveal may take to answer.
constexpr std::chrono::milliseconds kFileManagerWait{10'000};

WebKitWebContext* make_context(const std::filesystem::path& data_dir) {
  WebKitWebsiteDataManager* data = nullptr;
  if (data_dir.empty()) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    const std::string base = (data_dir / "webview").string();
    const std::string cache = (data_dir / "webview-cache").string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(),
                                           nullptr);
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
}

}  // namespace

struct WebkitShell::Impl {
  Impl(WebkitShell& shell, const AppConfiguration& config, WebkitShellOptions options)
      : shell(shell),
        config(config),
        options(std::move(options)),
        context(make_context(this->options.data_dir)),
        channel(shell, config.permissions, config.version_text,
                PageChannelHost{
                    .deliver = [this](const PageRef& page, std::string message) { deliver(page, std::move(message)); },
                    .window_operation =
                        [this](std::string_view window, ShellOperation op, const json::Node& args, Resolver r) {
                          window_operation(window, op, args, std::move(r));
                        },
                    .open_address = this->options.open_address,
                }) {
    register_page_scheme(context, config.front_end.assets, config.security.page_policy);
  }

  ~Impl() {
    windows.clear();  // before the context they use
    g_object_unref(context);
  }

  WebkitWindow* find(std::string_view label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }

  // Any thread: the answer or event travels to the event loop, which hands it to the page only
  // when the page that is to get it is still the one shown.
  void deliver(const PageRef& page, std::string message) {
    (void)loop.post([this, page, message = std::move(message)] {
      WebkitWindow* w = find(page.window);
      if (!w || w->generation != page.generation) return;
      deliver_to_page(*w, message);
    });
  }

  std::expected<void, std::string> set_visible(std::string_view label, bool visible) {
    QM_CHECK(loop.on_loop_thread(), "windows are shown and hidden on the event-loop thread");
    WebkitWindow* w = find(label);
    if (!w) return std::unexpected(fmt::format("there is no {} window", label));
    if (visible) gtk_widget_show(w->window);
    else gtk_widget_hide(w->window);
    return {};
  }

  void window_operation(std::string_view label, ShellOperation op, const json::Node& args, Resolver resolver) {
    WebkitWindow* w = find(label);
    if (!w) return std::move(resolver).reject("the window is gone");
    run_window_operation(*w, op, args, std::move(resolver));
  }

  WindowEvents events_for(const std::string& label) {
    return WindowEvents{
        .page_loaded = [this, label](std::uint64_t generation) { channel.page_loaded({label, generation}); },
        .message =
            [this, label](std::uint64_t generation, bool own, std::string_view text) {
              channel.receive({label, generation}, own, text);
            },
        .resized =
            [this, label](int width, int height) {
              (void)channel.emit(EventTarget::to(label), kResizedEvent,
                                 nlohmann::ordered_json{{"width", width}, {"height", height}});
            },
        .left_for = [this, label](std::string_view address) { open_outside(label, address); },
        .close_asked = [this, label] { return shell.ask_to_close(label); },
    };
  }

  // An address a page tried to go to outside the program's pages: opened in the user's browser
  // when the pages may open it, as if the page had asked to open it; refused otherwise.
  void open_outside(const std::string& label, std::string_view address) {
    if (!may_open_address(config.permissions, address)) {
      log::get(kShellLogTarget).warn("the {} window's page tried to leave the program's pages; it stays", label);
      return;
    }
    if (!options.open_address) return;
    if (auto opened = options.open_address(address); !opened)
      log::get(kShellLogTarget).warn("an address of the {} window's page could not be opened: {}", label, opened.error());
  }

  // Once the first page committed (or its load ended, whichever way): the pages waiting for it
  // start loading.
  static void on_first_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
    auto& self = *static_cast<Impl*>(data);
    g_signal_handler_disconnect(view, self.first_committed);
    self.first_committed = 0;
    for (auto& [window, definition] : std::exchange(self.waiting, {})) load_page(*window, *definition);
  }

  WebkitShell& shell;
  const AppConfiguration& config;
  WebkitShellOptions options;
  std::vector<std::pair<WebkitWindow*, const WindowDefinition*>> waiting;
  gulong first_committed = 0;
  EventLoop loop;
  WebKitWebContext* context;
  PageChannel channel;
  std::map<std::string, std::unique_ptr<WebkitWindow>, std::less<>> windows;
};

std::expected<std::unique_ptr<WebkitShell>, std::string> WebkitShell::create(const AppConfiguration& config,
                                                                             WebkitShellOptions options) {
  // Before the toolkit opens the display: what it reads from the environment, it reads then.
  set_toolkit_environment();
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("no display to show windows on"));
  auto shell = std::unique_ptr<WebkitShell>(new WebkitShell(nullptr));
  shell->impl_ = std::make_unique<Impl>(*shell, config, std::move(options));
  return shell;
}

WebkitShell::WebkitShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebkitShell::~WebkitShell() {
  impl_->channel.close_events();
  impl_.reset();
}

void WebkitShell::set_invoke_handler(InvokeHandler handler) { impl_->channel.set_invoke_handler(std::move(handler)); }

std::expected<void, std::string> WebkitShell::create_windows() {
  QM_CHECK(impl_->loop.on_loop_thread(), "windows are made on the event-loop thread");
  // The pages share one web process: every view after the first is related to it, and starts
  // loading once the first page has committed, so that the process is up before they join it.
  WebkitWindow* first = nullptr;
  for (const WindowDefinition& definition : impl_->config.windows) {
    if (impl_->find(definition.label)) continue;
    const std::string label(definition.label);
    auto window = create_webkit_window(definition, impl_->context, impl_->config.default_window_icon,
                                       impl_->events_for(label), first ? first->view : nullptr);
    tune_webview(impl_->loop, label, window->view);
    if (!first) first = window.get();
    else impl_->waiting.push_back({window.get(), &definition});
    impl_->windows.emplace(label, std::move(window));
  }
  if (first && !impl_->waiting.empty())
    impl_->first_committed = g_signal_connect(first->view, "load-changed", G_CALLBACK(Impl::on_first_load), impl_.get());
  return {};
}

std::expected<void, std::string> WebkitShell::show(std::string_view label) { return impl_->set_visible(label, true); }

std::expected<void, std::string> WebkitShell::hide(std::string_view label) { return impl_->set_visible(label, false); }

int WebkitShell::run() {
  QM_CHECK(impl_->loop.on_loop_thread(), "the event loop runs on its own thread");
  return impl_->loop.run();
}

namespace {

// The property the X11 desktop driver reads to know which desktop window a toolkit window of the
// program shows (os::kDesktopWindowProperty there): CARDINAL, two 32-bit halves, low first.
constexpr const char* kDesktopWindowProperty = "_QUILLMERE_DESKTOP_WINDOW";

void name_desktop_window(WebkitWindow& w, std::uint64_t desktop_window) {
  if (desktop_window == 0 || w.named_desktop_window == desktop_window) return;
  gtk_widget_realize(w.window);
  GdkWindow* surface = gtk_widget_get_window(w.window);
  if (surface == nullptr) return;
  // Format 32 takes longs, whatever their width.
  const gulong halves[2] = {static_cast<gulong>(desktop_window & 0xFFFFFFFFu), static_cast<gulong>(desktop_window >> 32)};
  gdk_property_change(surface, gdk_atom_intern_static_string(kDesktopWindowProperty),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(halves), 2);
  w.named_desktop_window = desktop_window;
}

}  // namespace

void WebkitShell::mirror_window(std::string_view label, const WindowLook& look) {
  QM_CHECK(impl_->loop.on_loop_thread(), "windows follow the desktop on the event-loop thread");
  WebkitWindow* w = impl_->find(label);
  if (!w) return;
  // Before the window first shows, so that a desktop driver sees it as the program's window.
  name_desktop_window(*w, window_handle(label).value_or(0));
  // The desktop counts physical pixels, the toolkit its own units of `scale` pixels each.
  const int scale = std::max(1, gtk_widget_get_scale_factor(w->window));
  // A maximised window is the window manager's to fill the screen's work area with: the desktop's
  // rectangle for it is the desktop's own work area, which need not be the screen's (a taskbar's
  // strip below it).
  if (look.maximized) {
    w->maximized = true;
    gtk_window_maximize(w->gtk());
  } else {
    if (std::exchange(w->maximized, false)) gtk_window_unmaximize(w->gtk());
    if (look.width > 0 && look.height > 0) {
      gtk_window_move(w->gtk(), look.x / scale, look.y / scale);
      set_window_size(*w, look.width / scale, look.height / scale);
    }
  }
  // A cloaked window stays mapped at opacity 0 while a compositor draws the screen, so its page
  // paints unseen; without one it stays unmapped (the desktop then refuses cloaks anyway).
  const bool mapped = look.shown || (look.cloaked && compositing());
  gtk_widget_set_opacity(w->window, look.shown ? 1.0 : 0.0);
  if (mapped != static_cast<bool>(gtk_widget_get_visible(w->window))) {
    if (mapped) gtk_widget_show(w->window);
    else gtk_widget_hide(w->window);
  }
}

bool WebkitShell::compositing() const {
  GdkScreen* screen = gdk_screen_get_default();
  return screen != nullptr && gdk_screen_is_composited(screen);
}

void WebkitShell::mirror_window_icons(std::string_view label, const std::vector<WindowIcon>& icons) {
  QM_CHECK(impl_->loop.on_loop_thread(), "windows follow the desktop on the event-loop thread");
  WebkitWindow* w = impl_->find(label);
  if (!w) return;
  if (icons.empty()) {
    set_window_icon(*w, impl_->config.default_window_icon);
    return;
  }
  set_window_icons(*w, icons);
}

void WebkitShell::take_keyboard(std::string_view label, bool take) {
  QM_CHECK(impl_->loop.on_loop_thread(), "windows take the keyboard on the event-loop thread");
  WebkitWindow* w = impl_->find(label);
  if (!w) return;
  // The hint a window manager reads before it gives a window the focus, and the toolkit before
  // it takes the focus the window manager offers.
  gtk_window_set_accept_focus(w->gtk(), take || w->focusable);
  if (take && gtk_widget_get_visible(w->window)) gtk_window_present(w->gtk());
}

std::expected<void, std::string> WebkitShell::post(std::function<void()> job) { return impl_->loop.post(std::move(job)); }

std::expected<void, std::string> WebkitShell::quit(int code) {
  return impl_->loop.post([this, code] {
    close_dialog_on_screen();
    impl_->loop.quit(code);
  });
}

std::expected<void, std::string> WebkitShell::emit(const EventTarget& target, std::string_view event,
                                                   const nlohmann::ordered_json& payload) {
  auto sent = impl_->channel.emit(target, event, payload);
  event_sent(event);
  return sent;
}

std::expected<void, std::string> WebkitShell::request_exit(int code) { return quit(code); }

std::expected<void, std::string> WebkitShell::open_link(std::string_view link) { return launch_default_handler(link); }

std::expected<void, std::string> WebkitShell::show_in_folder(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error || !std::filesystem::exists(absolute, error))
    return std::unexpected(fmt::format("the file {} cannot be shown: it does not exist", file.string()));
  // The file selected in its folder where the desktop's file manager offers that; else the folder.
  auto shown = show_items_in_file_manager(file_uri(absolute), kFileManagerWait);
  if (shown) return {};
  log::get(kShellLogTarget).debug("no file manager shows the file selected ({}); its folder is opened", shown.error());
  return launch_default_handler(file_uri(absolute.parent_path()));
}

namespace {

// Runs `chooser` on the event loop with the owner's window as its parent and waits for its answer.
template <typename Dialog, typename Chooser>
std::optional<std::filesystem::path> run_on_loop(WebkitShell& shell, const Dialog& dialog, Chooser chooser) {
  auto chosen = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
  auto answer = chosen->get_future();
  auto posted = shell.post([&shell, dialog, chosen, chooser] {
    GtkWindow* parent = nullptr;
    for (std::string_view label : kWindowLabels)
      if (dialog.owner && shell.window_handle(label) == dialog.owner) parent = shell.gtk_window(label);
    chosen->set_value(chooser(parent, dialog));
  });
  if (!posted) return std::nullopt;
  // A loop that ends before the job ran drops it, and the promise with it.
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::filesystem::path> WebkitShell::save_file_dialog(const SaveFileDialog& dialog) {
  return run_on_loop(*this, dialog, run_save_file_chooser);
}

std::optional<std::filesystem::path> WebkitShell::open_file_dialog(const OpenFileDialog& dialog) {
  return run_on_loop(*this, dialog, run_open_file_chooser);
}

std::optional<std::filesystem::path> WebkitShell::folder_dialog(const FolderDialog& dialog) {
  return run_on_loop(*this, dialog, run_folder_chooser);
}

GtkWindow* WebkitShell::gtk_window(std::string_view label) const {
  WebkitWindow* w = impl_->find(label);
  return w ? w->gtk() : nullptr;
}

WebKitWebView* WebkitShell::web_view(std::string_view label) const {
  WebkitWindow* w = impl_->find(label);
  return w ? w->view : nullptr;
}

}  // namespace qm::app
