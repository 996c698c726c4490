#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/shell/shell.h"
#include "app/shell_webkit/desktop_opener.h"

// The toolkit's own types, named only: their headers stay inside this folder's sources.
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace qm::app {

struct AppConfiguration;

struct WebkitShellOptions {
  // Where the web views keep what the pages store (local storage); empty keeps it in memory.
  std::filesystem::path data_dir;
  // Opens an address the pages may open in the user's browser: the desktop's default handler for
  // it, unless the owner hands the addresses elsewhere.
  std::function<std::expected<void, std::string>(std::string_view address)> open_address = launch_default_handler;
};

// The product's window shell: each window a GTK window with a web view, owned by the event-loop
// thread, showing the embedded front end from the program's own origin ("quillmere://app") under
// the page policy. Pages call through one script message handler per view, so the shell knows
// which window called; answers and events go back as script the view runs.
//
// Everything but post, quit, emit and request_exit belongs to the event-loop thread: the thread
// that called create.
class WebkitShell final : public Shell {
 public:
  // Starts the toolkit on the calling thread, which becomes the event-loop thread. Fails without
  // a display. `config` must outlive the shell.
  static std::expected<std::unique_ptr<WebkitShell>, std::string> create(const AppConfiguration& config,
                                                                         WebkitShellOptions options);
  ~WebkitShell() override;
  WebkitShell(const WebkitShell&) = delete;
  WebkitShell& operator=(const WebkitShell&) = delete;

  void set_invoke_handler(InvokeHandler handler);

  // Creates the windows of the configuration hidden, in its order, each loading its page, and
  // tunes each web view right after its window exists.
  std::expected<void, std::string> create_windows();
  std::expected<void, std::string> show(std::string_view label);
  std::expected<void, std::string> hide(std::string_view label);

  // Runs the event loop until quit; the exit code quit was given.
  int run();
  // Runs `job` on the event-loop thread soon; any thread. Fails once the loop has ended.
  std::expected<void, std::string> post(std::function<void()> job) override;
  // Ends the event loop with `code` once the current work is done; any thread.
  std::expected<void, std::string> quit(int code);

  std::expected<void, std::string> emit(const EventTarget& target, std::string_view event,
                                        const nlohmann::ordered_json& payload) override;
  std::expected<void, std::string> request_exit(int code) override;
  // The toolkit's window shows the desktop window: shown or hidden, at its place and size.
  void mirror_window(std::string_view label, const WindowLook& look) override;
  // ... and its icons, or the program's own icon again.
  void mirror_window_icons(std::string_view label, const std::vector<WindowIcon>& icons) override;
  // A window made to take no focus accepts it while it holds the keyboard, and a shown one is
  // brought to the front with it.
  void take_keyboard(std::string_view label, bool take) override;

  // The opener: the desktop's default handler for the link; the file manager on the session bus
  // for the file, shown selected in its folder (its file URI), else the default handler for the
  // folder's URI. Any thread; a file manager that is being started may take seconds.
  std::expected<void, std::string> open_link(std::string_view link) override;
  std::expected<void, std::string> show_in_folder(const std::filesystem::path& file) override;
  // The toolkit's file chooser, owned by the program's window that is `dialog.owner`, on the event
  // loop; the calling thread (never the loop's) waits for it. None when the loop has ended.
  std::optional<std::filesystem::path> save_file_dialog(const SaveFileDialog& dialog) override;
  std::optional<std::filesystem::path> open_file_dialog(const OpenFileDialog& dialog) override;
  std::optional<std::filesystem::path> folder_dialog(const FolderDialog& dialog) override;

  // The toolkit's window and web view of a window, or null: for the code that places windows and
  // for the shell's own tests.
  GtkWindow* gtk_window(std::string_view label) const;
  // A compositing manager runs on the display: a window can be mapped and still not be seen
  // (opacity 0), which is how a cloaked window stands on the screen.
  bool compositing() const;
  WebKitWebView* web_view(std::string_view label) const;

  struct Impl;

 private:
  explicit WebkitShell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::app
