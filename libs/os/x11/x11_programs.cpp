#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/system_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "os/x11/x11_state.h"

namespace qm::os {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTextPropertyBound = 4096;
constexpr std::size_t kProcFileBound = 4096;
constexpr std::uint32_t kHiddenStyle = kWsOverlappedWindow;
constexpr std::size_t kClientListBound = 4 * 8192;  // the window manager's list: 8192 windows

std::string proc_file(std::uint32_t pid, const char* name) {
  std::ifstream in(fs::path("/proc") / std::to_string(pid) / name, std::ios::binary);
  std::string text(kProcFileBound, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The process's start time in clock ticks since boot (field 22 of its stat line): a process id
// that comes back belongs to another process once this differs. 0 when the process is gone.
std::uint64_t start_time_of(std::uint32_t pid) {
  const std::string stat = proc_file(pid, "stat");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  for (int i = 3; i < 22 && (fields >> field); ++i) {
  }
  std::uint64_t ticks = 0;
  if (!(fields >> ticks)) return 0;
  return ticks == 0 ? 1 : ticks;
}

// The image path from /proc, else the process's name (another user's process hides its image).
std::string image_of(std::uint32_t pid) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ec);
  if (!ec && !exe.empty()) return exe.string();
  std::string name = proc_file(pid, "comm");
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  return name.empty() ? "unknown" : name;
}

std::string utf8_of(const PropertyValue& value) {
  std::string text(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size());
  if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace

std::uint32_t X11Driver::State::process_of(Window window) {
  auto pid_property = [&](Window w) -> std::uint32_t {
    auto value = get_property(w, atoms.net_wm_pid, 4, false);
    if (!value || value->format != 32 || value->items.empty()) return 0;
    return static_cast<std::uint32_t>(value->items[0]);
  };
  std::uint32_t pid = pid_property(window);
  if (pid == 0) {
    auto leader = get_property(window, atoms.client_leader, 4, false);
    if (leader && leader->format == 32 && !leader->items.empty() && leader->items[0] != window)
      pid = pid_property(static_cast<Window>(leader->items[0]));
  }
  if (pid == 0 && has_xres) {
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (trapped([&] { XResQueryClientIds(display, 1, &spec, &count, &ids); }) == 0 && ids != nullptr) {
      for (long i = 0; i < count && pid == 0; ++i) {
        const pid_t found = XResGetClientPid(&ids[i]);
        if (found > 0) pid = static_cast<std::uint32_t>(found);
      }
    }
    if (ids != nullptr) XResClientIdsDestroy(count, ids);
  }
  // A window's claim is believed only while /proc shows that process.
  if (pid == 0 || start_time_of(pid) == 0) return 0;
  return pid;
}

std::uint32_t X11Driver::State::ensure_process(std::uint32_t pid) {
  if (pid == 0) return 0;
  SimulatedProcesses& list = desktop.processes();
  if (pid == desktop.threads().current_process_id()) return pid;
  const std::uint64_t started = start_time_of(pid);
  if (started == 0) return 0;
  if (auto known = processes.find(pid); known != processes.end()) {
    if (known->second == started && list.running(pid)) return pid;
    list.exit_program(pid);
    processes.erase(known);
  } else if (list.running(pid)) {
    return 0;  // an id the desktop's own programs hold
  }
  ProgramStart start;
  start.image_path = image_of(pid);
  start.process_id = pid;
  // A browser's profile folder is read from its command line.
  if (auto line = linux_command_line(pid)) start.command_line = std::move(*line);
  list.start_program(start);
  processes[pid] = started;
  return pid;
}

void X11Driver::State::sweep_processes() {
  for (auto it = processes.begin(); it != processes.end();) {
    if (start_time_of(it->first) == it->second) {
      ++it;
      continue;
    }
    desktop.processes().exit_program(it->first);
    it = processes.erase(it);
  }
}

void X11Driver::State::select_events(Window window, long mask) {
  long& selected = event_masks[window];
  if ((selected & mask) == mask) return;
  selected |= mask;
  trapped([&] { XSelectInput(display, window, selected); });
}

std::uint64_t X11Driver::State::ensure_window(Window window) {
  if (window == None || window == root || window == own) return 0;
  if (auto known = windows.find(window); known != windows.end()) {
    if (desktop.windows().is_window(known->second)) return known->second;
    windows.erase(known);
  }
  const std::uint32_t pid = ensure_process(process_of(window));
  if (pid == 0 || pid == desktop.threads().current_process_id()) return 0;
  XWindowAttributes attributes{};
  if (trapped([&] { XGetWindowAttributes(display, window, &attributes); }) != 0) return 0;
  int x = 0, y = 0;
  Window child = None;
  trapped([&] { XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child); });
  ForeignWindow wanted;
  wanted.process_id = pid;
  XClassHint hint{};
  if (trapped([&] { XGetClassHint(display, window, &hint); }) == 0) {
    if (hint.res_class != nullptr) wanted.class_name.assign(hint.res_class, strnlen(hint.res_class, kTextPropertyBound));
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  if (auto title = get_property(window, atoms.net_wm_name, kTextPropertyBound, false); title && !title->bytes.empty()) {
    wanted.title = utf8_of(*title);
  } else if (auto name = get_property(window, XA_WM_NAME, kTextPropertyBound, false); name) {
    wanted.title = utf8_of(*name);
  }
  wanted.style = attributes.map_state == IsViewable ? kWsOverlappedWindow | kWsVisible : kHiddenStyle;
  wanted.rect = Rect{x, y, x + attributes.width, y + attributes.height};
  select_events(window, StructureNotifyMask);
  const std::uint64_t created = desktop.windows().create_foreign_window(wanted);
  windows[window] = created;
  return created;
}

std::uint64_t X11Driver::State::own_twin(Window window) {
  if (window == None || window == root || window == own) return 0;
  if (auto known = own_windows.find(window); known != own_windows.end()) return known->second;
  const std::uint32_t self = desktop.threads().current_process_id();
  if (process_of(window) != self) return 0;
  auto named = get_property(window, atoms.desktop_window, 8, false);
  if (!named || named->format != 32 || named->items.size() != 2) return 0;
  const std::uint64_t twin = (named->items[0] & 0xFFFFFFFFu) | ((named->items[1] & 0xFFFFFFFFu) << 32);
  // Only a window of this program that still exists: the name is the shell's, the window the desktop's.
  if (!desktop.windows().is_window(twin) || desktop.windows().get_window_thread_process_id(twin).process_id != self)
    return 0;
  select_events(window, StructureNotifyMask);
  own_windows[window] = twin;
  return twin;
}

void X11Driver::State::forget_window(Window window) {
  event_masks.erase(window);
  auto known = windows.find(window);
  if (known == windows.end()) return;
  desktop.windows().destroy_foreign_window(known->second);
  windows.erase(known);
}

void X11Driver::State::refresh_window_manager() {
  auto check = get_property(root, atoms.net_supporting_wm_check, 4, false);
  window_manager = check && check->format == 32 && !check->items.empty() && check->items[0] != None;
}

void X11Driver::State::follow_active_window() {
  if (!window_manager) {
    follow_input_focus();
    return;
  }
  auto active = get_property(root, atoms.net_active_window, 4, false);
  if (!active || active->format != 32 || active->items.empty() || active->items[0] == None) return;
  activate(static_cast<Window>(active->items[0]));
}

void X11Driver::State::follow_input_focus() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return;
  // Without a window manager the focus may sit on a child: the program's window is the one
  // below the root.
  for (int depth = 0; depth < 64; ++depth) {
    Window root_of = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (trapped([&] { XQueryTree(display, focus, &root_of, &parent, &children, &count); }) != 0) return;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == None) break;
    focus = parent;
  }
  activate(focus);
}

void X11Driver::State::activate(Window window) {
  take_back_lent_focus(window);
  // The user activated one of the program's own windows (its main window), or another program's.
  std::uint64_t activated = own_twin(window);
  if (activated == 0) activated = ensure_window(window);
  if (activated != 0) desktop.windows().user_activates(activated);
}

Window X11Driver::State::x_window_of(std::uint64_t desktop_window) {
  for (const auto& [x, twin] : windows)
    if (twin == desktop_window) return x;
  for (const auto& [x, twin] : own_windows)
    if (twin == desktop_window) return x;
  // A window of the program not seen yet: among the clients the window manager lists, else the
  // root's children.
  std::vector<Window> candidates;
  if (window_manager) {
    if (auto list = get_property(root, atoms.net_client_list, kClientListBound, false); list && list->format == 32)
      candidates.assign(list->items.begin(), list->items.end());
  } else {
    Window root_of = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (trapped([&] { XQueryTree(display, root, &root_of, &parent, &children, &count); }) == 0 && children != nullptr)
      candidates.assign(children, children + count);
    if (children != nullptr) XFree(children);
  }
  for (Window candidate : candidates)
    if (own_twin(candidate) == desktop_window) return candidate;
  return None;
}

void X11Driver::State::activate_on_x(std::uint64_t desktop_window) {
  unlisted_foreground = 0;
  const Window window = x_window_of(desktop_window);
  if (window == None) {
    if (window_manager) {
      unlisted_foreground = desktop_window;
      x11_log().debug("the foreground window 0x{:x} has no X window the window manager lists yet", desktop_window);
      return;
    }
    x11_log().debug("the foreground window 0x{:x} has no X window; the X desktop's active window stays", desktop_window);
    return;
  }
  Window active = None;
  if (window_manager) {
    if (auto now = get_property(root, atoms.net_active_window, 4, false); now && now->format == 32 && !now->items.empty())
      active = static_cast<Window>(now->items[0]);
  }
  if (active == window) return;  // the desktop followed X there
  take_back_lent_focus(window);
  if (own_twin(window) != 0) lend_focus(window);
  // A request dated now by the server, as an application's (never CurrentTime: a window
  // manager may refuse an undated one).
  const Time time = server_time().value_or(CurrentTime);
  if (window_manager) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = atoms.net_active_window;
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1;  // from an application
    request.xclient.data.l[1] = static_cast<long>(time);
    request.xclient.data.l[2] = static_cast<long>(active);
    trapped([&] { XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request); });
    return;
  }
  trapped([&] {
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, time);
  });
}

void X11Driver::State::activate_listed_late() {
  const std::uint64_t waiting = std::exchange(unlisted_foreground, 0);
  if (waiting != 0 && desktop.windows().get_foreground_window() == waiting) activate_on_x(waiting);
}

// The hints are written on this connection before the activation request, so the window manager
// reads them first. The toolkit that owns the window writes them again when it shows the window,
// with its own "takes no focus": the next showing starts as the window was made.
void X11Driver::State::lend_focus(Window window) {
  XWMHints* hints = nullptr;
  trapped([&] { hints = XGetWMHints(display, window); });
  if (hints == nullptr) return;
  if ((hints->flags & InputHint) != 0 && hints->input == False) {
    hints->input = True;
    if (trapped([&] { XSetWMHints(display, window, hints); }) == 0) focus_lent.push_back(window);
  }
  XFree(hints);
}

void X11Driver::State::take_back_lent_focus(Window keep) {
  std::erase_if(focus_lent, [&](Window lent) {
    if (lent == keep) return false;
    XWMHints* hints = nullptr;
    trapped([&] { hints = XGetWMHints(display, lent); });
    if (hints == nullptr) return true;  // gone
    if ((hints->flags & InputHint) != 0 && hints->input == True) {
      hints->input = False;
      trapped([&] { XSetWMHints(display, lent, hints); });
    }
    XFree(hints);
    return true;
  });
}

}  // namespace qm::os
