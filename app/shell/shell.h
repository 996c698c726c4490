#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell/invoke.h"
#include "app/shell/state_store.h"
#include "base/json/json_fwd.h"

namespace qm::app {

// Which windows an event goes to: every window, or the one with this label ("popup",
// "settings", "notice", "queue").
struct EventTarget {
  std::optional<std::string> window;

  static EventTarget all() { return {}; }
  static EventTarget to(std::string label) { return {std::move(label)}; }
};

// How one of the program's windows stands on the desktop: what a shell with windows of its own
// shows of it.
struct WindowLook {
  bool shown = false;  // visible and not cloaked
  std::int32_t x = 0, y = 0, width = 0, height = 0;  // physical pixels
  // Visible but cloaked: its page is to draw while nothing of it is on screen.
  bool cloaked = false;
  // Maximised: the rectangle is the desktop's work area, which a window manager of the screen
  // has its own account of.
  bool maximized = false;
  bool operator==(const WindowLook&) const = default;
};

// One of a window's icons as a shell with windows of its own shows it: a square picture of
// `size` pixels, RGBA rows top to bottom.
struct WindowIcon {
  std::uint32_t size = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const WindowIcon&) const = default;
};

// The file-save dialog a command shows, owned by the desktop window `owner` (none: unowned). It
// lists one file type (`type_name`, "PNG image (*.png)", for `pattern`, "*.png"), adds
// `default_extension` to a name without one, proposes `default_name`, asks before replacing a
// file, and takes only paths of the file system in a folder that exists.
struct SaveFileDialog {
  std::optional<std::uint64_t> owner;
  std::string title;
  std::string type_name;
  std::string pattern;
  std::string default_extension;
  std::string default_name;
  bool operator==(const SaveFileDialog&) const = default;
};

// The file-open dialog a command shows, owned by `owner` (none: unowned): one file type
// (`type_name` for `pattern`, "*.quillmere"), and only existing files of the file system.
struct OpenFileDialog {
  std::optional<std::uint64_t> owner;
  std::string title;
  std::string type_name;
  std::string pattern;
  bool operator==(const OpenFileDialog&) const = default;
};

// The folder picker a command shows, owned by `owner` (none: unowned). `options` are the
// picker's option bits as the caller asks them (folders only, file-system items only, an
// existing path: 0x860); a shell whose picker knows no such bits picks existing local folders.
struct FolderDialog {
  std::optional<std::uint64_t> owner;
  std::string title;
  std::uint32_t options = 0;
  bool operator==(const FolderDialog&) const = default;
};

// The seam between the program and its window shell. The shell owns the windows, delivers each
// page's invoke to the handler the program registered (on the event-loop thread), and carries
// events from the program to the pages. The program core sees only this.
class Shell {
 public:
  virtual ~Shell() = default;

  // Sends `event` with `payload` to the windows of `target`; a target without open windows is no
  // error. Errors: an event name the shell refuses, or an event channel that has closed.
  virtual std::expected<void, std::string> emit(const EventTarget& target, std::string_view event,
                                                const json::Json& payload) = 0;

  // Asks the event loop to end with `code` once the current work is done. The error is the reason
  // when the shell cannot accept the request.
  virtual std::expected<void, std::string> request_exit(int code) = 0;

  // Runs `job` on the event-loop thread soon, after what was posted before it; any thread. The
  // error says why when the loop has ended.
  virtual std::expected<void, std::string> post(std::function<void()> job) = 0;

  // Each of the shell's windows is a window of the program on the desktop, which the program's
  // window calls act on; the program makes them and names them here at set-up. The desktop
  // window of `label`: none before it was named, or for a label the program has none of. Any
  // thread.
  std::optional<std::uint64_t> window_handle(std::string_view label) const;
  void set_window_handle(std::string_view label, std::optional<std::uint64_t> handle);
  // The desktop window of `label` changed; a shell with windows of its own shows it so (the
  // headless shells have nothing to show). Event-loop thread.
  virtual void mirror_window(std::string_view label, const WindowLook& look);
  // The desktop window of `label` took these icons (small first); none: the program's own icon.
  // Event-loop thread.
  virtual void mirror_window_icons(std::string_view label, const std::vector<WindowIcon>& icons);
  // The window of `label` takes the real keyboard while `take`: a shell with windows of its own
  // lets its window accept the focus and brings it to the front; given back, the window takes
  // the focus only as it was made to. Event-loop thread.
  virtual void take_keyboard(std::string_view label, bool take);

  // The opener: hands a web link to the system's handler for links, or shows a file in its
  // folder, selected (the absolute path handed over as one value, a file URI, never a command
  // line); the error text when it could not. A shell without an opener answers that it has none.
  // Any thread but the event loop's; showing a file may wait for a file manager to start.
  virtual std::expected<void, std::string> open_link(std::string_view link);
  virtual std::expected<void, std::string> show_in_folder(const std::filesystem::path& file);
  // Shows the file-save dialog and waits until it closes: the chosen path, or none when the user
  // closed it without one or it cannot be shown (a shell without dialogs). Never the event-loop
  // thread.
  virtual std::optional<std::filesystem::path> save_file_dialog(const SaveFileDialog& dialog);
  // The file-open dialog, alike: the chosen existing file, or none.
  virtual std::optional<std::filesystem::path> open_file_dialog(const OpenFileDialog& dialog);
  // The folder picker, alike: the chosen existing folder, or none.
  virtual std::optional<std::filesystem::path> folder_dialog(const FolderDialog& dialog);

  // The user asked a window of a shell with windows of its own to close (the window manager's
  // close button or key): the program's desktop window is asked instead, and what it does shows
  // (the main window hides through its desktop window, which the shell then follows). False when
  // no handler is set or it did not take the request; the shell then hides its window itself.
  // Any thread.
  using CloseHandler = std::function<bool(std::string_view label)>;
  void set_close_handler(CloseHandler handler);
  bool ask_to_close(std::string_view label);

  // The page a window showed has left the user: its window hid, or its page started again (a
  // load, a reload, a reconnect) or went away. The transports tell of pages starting and going;
  // the program tells of its windows hiding. Listeners are called on the teller's thread, in the
  // order they were added, with no lock held. Any thread.
  using PageLeftListener = std::function<void(std::string_view label)>;
  void on_page_left(PageLeftListener listener);
  void page_left(std::string_view label);
  // A new page of `label` started: the page before it left.
  void page_started(std::string_view label) { page_left(label); }

  // The program's own listeners of an event it sends: after each emit of `event`, whether a
  // window took it or not, `listener` runs on the emitting thread with no lock held, in the order
  // added. A shell's emit ends with `event_sent`. Any thread.
  using EventListener = std::function<void()>;
  void on_event(std::string event, EventListener listener);
  void event_sent(std::string_view event);

  StateStore& state() { return state_; }

 private:
  StateStore state_;
  std::mutex listeners_mutex_;
  std::vector<PageLeftListener> page_left_listeners_;
  CloseHandler close_handler_;
  std::atomic<bool> has_event_listeners_{false};
  std::vector<std::pair<std::string, EventListener>> event_listeners_;
  mutable std::mutex handles_mutex_;
  std::map<std::string, std::uint64_t, std::less<>> handles_;
};

// What the program registers with the shell: takes each invoke; false when it was not taken (the
// shell then answers "Command {} not found").
using InvokeHandler = std::function<bool(Invoke)>;

// The "file://" URI of an absolute path: every byte but letters, digits, "/", "-", ".", "_" and
// "~" percent-encoded.
std::string file_uri(const std::filesystem::path& file);

// Event names the shells accept: letters, digits, "-", "/", ":" and "_", at least one.
bool valid_event_name(std::string_view name);

// The answer a shell gives to an invoke nobody took: "Command {name} not found", a long name
// quoted as its start with its length.
std::string command_not_found(std::string_view command);

}  // namespace qm::app
