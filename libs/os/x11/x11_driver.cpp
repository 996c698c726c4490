#include "os/x11/x11_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <future>
#include <mutex>

#include "base/thread_name.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_windows.h"
#include "os/x11/x11_state.h"

namespace qm::os {

namespace {

constexpr std::string_view kThreadName = "quillmere-x11-desktop";
constexpr std::size_t kAtomNameBound = 4096;
// Longer than the longest copy the thread may be reading when a hotkey is asked for.
constexpr auto kGrabWait = std::chrono::seconds(15);

// The connection whose errors the calling thread collects; Xlib's handlers are process-wide, so
// errors of any other connection (the window shell's) go on to the handlers that were there.
thread_local X11Driver::State* tl_driver = nullptr;
XErrorHandler g_previous_error_handler = nullptr;
XIOErrorHandler g_previous_io_handler = nullptr;

// Another connection of this library's own (the colour pick's) on the calling thread.
thread_local X11Trap* tl_trap = nullptr;

bool is_ours(Display* display) {
  return tl_driver != nullptr && display != nullptr &&
         (tl_driver->display == display || tl_driver->record_display == display);
}

bool is_trapped(Display* display) { return tl_trap != nullptr && display != nullptr && tl_trap->display == display; }

int on_x_error(Display* display, XErrorEvent* error) {
  if (is_ours(display)) {
    tl_driver->last_error = error->error_code;
    return 0;
  }
  if (is_trapped(display)) {
    tl_trap->last_error = error->error_code;
    return 0;
  }
  return g_previous_error_handler != nullptr ? g_previous_error_handler(display, error) : 0;
}

int on_x_io_error(Display* display) {
  if (is_ours(display)) {
    tl_driver->display_lost = true;
    return 0;
  }
  if (is_trapped(display)) {
    tl_trap->lost = true;
    return 0;
  }
  return g_previous_io_handler != nullptr ? g_previous_io_handler(display) : 0;
}

// Instead of Xlib's exit: the driver stops, the program goes on.
void on_x_io_exit(Display*, void* driver) { static_cast<X11Driver::State*>(driver)->display_lost = true; }

}  // namespace

void install_x11_error_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_previous_error_handler = XSetErrorHandler(on_x_error);
    g_previous_io_handler = XSetIOErrorHandler(on_x_io_error);
  });
}

void set_thread_x11_trap(X11Trap* trap) { tl_trap = trap; }

log::Logger& x11_log() { return log::get("quillmere_os::x11"); }

X11Driver::State::~State() {
  if (wake_fd >= 0) close(wake_fd);
}

bool X11Driver::State::connect(std::string& error) {
  const char* name = options.display_name.empty() ? nullptr : options.display_name.c_str();
  display = XOpenDisplay(name);
  if (display == nullptr) {
    error = "the X display could not be opened";
    return false;
  }
  XSetIOErrorExitHandler(display, on_x_io_exit, this);
  int fixes_error = 0;
  if (!XFixesQueryExtension(display, &xfixes_event_base, &fixes_error)) {
    error = "the X server lacks the XFIXES extension";
    XCloseDisplay(display);
    display = nullptr;
    return false;
  }
  int res_event = 0, res_error = 0;
  has_xres = XResQueryExtension(display, &res_event, &res_error);
  root = DefaultRootWindow(display);
  const long max_request = XExtendedMaxRequestSize(display) > 0 ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display);
  chunk_bytes = std::min<std::size_t>(262144, static_cast<std::size_t>(max_request) * 4 / 2);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  own = XCreateWindow(display, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask,
                      &attributes);
  const char* names[] = {"CLIPBOARD", "CLIPBOARD_MANAGER", "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS",
                         "INCR", "ATOM_PAIR", "INTEGER", "ATOM", "UTF8_STRING", "_NET_WM_PID", "WM_CLIENT_LEADER",
                         "WM_CLASS", "_NET_WM_NAME", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK",
                         "QUILLMERE_SELECTION", "QUILLMERE_TIME", kDesktopWindowProperty, "_NET_CLIENT_LIST",
                         "_XKB_RULES_NAMES"};
  Atom* out[] = {&atoms.clipboard, &atoms.clipboard_manager, &atoms.targets, &atoms.multiple, &atoms.timestamp,
                 &atoms.save_targets, &atoms.incr, &atoms.atom_pair, &atoms.integer, &atoms.atom,
                 &atoms.utf8_string, &atoms.net_wm_pid, &atoms.client_leader, &atoms.wm_class, &atoms.net_wm_name,
                 &atoms.net_active_window, &atoms.net_supporting_wm_check, &atoms.own_property, &atoms.time_property,
                 &atoms.desktop_window, &atoms.net_client_list, &atoms.xkb_rules_names};
  Atom interned[std::size(names)];
  XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, interned);
  for (std::size_t i = 0; i < std::size(names); ++i) *out[i] = interned[i];
  XStoreName(display, own, "quillmere");
  XSelectInput(display, root, PropertyChangeMask);
  XFixesSelectSelectionInput(display, root, atoms.clipboard,
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XSync(display, False);
  watch_keyboard_group();
  read_keyboard();
  // The record connection is opened here too: a server that goes away while a connection is
  // being opened ends the process in Xlib, before any handler of ours can be set on it.
  start_record();
  return true;
}

void X11Driver::State::wake() {
  const std::uint64_t one = 1;
  (void)!write(wake_fd, &one, sizeof one);
}

int X11Driver::State::trapped(const std::function<void()>& calls) {
  last_error = 0;
  calls();
  XSync(display, False);
  return last_error;
}

std::string X11Driver::State::atom_name(Atom atom) {
  if (atom == None) return "None";
  char* name = nullptr;
  if (trapped([&] { name = XGetAtomName(display, atom); }) != 0 || name == nullptr) return "?";
  std::string out(name, strnlen(name, kAtomNameBound));
  XFree(name);
  return out;
}

Atom X11Driver::State::intern(std::string_view name) {
  return XInternAtom(display, std::string(name).c_str(), False);
}

std::optional<PropertyValue> X11Driver::State::get_property(Window window, Atom property, std::size_t bound,
                                                            bool remove, bool* too_large) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const long longs = static_cast<long>(bound / 4 + 1);
  int status = Success;
  if (trapped([&] {
        status = XGetWindowProperty(display, window, property, 0, longs, remove ? True : False, AnyPropertyType,
                                    &type, &format, &count, &after, &data);
      }) != 0 ||
      status != Success) {
    if (data != nullptr) XFree(data);
    return std::nullopt;
  }
  PropertyValue value;
  value.type = type;
  value.format = format;
  if (data != nullptr) {
    if (format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      value.items.assign(items, items + count);
    } else if (format == 8 || format == 16) {
      value.bytes.assign(data, data + count * static_cast<unsigned long>(format / 8));
    }
    XFree(data);
  }
  const bool over = after > 0 || value.bytes.size() > bound;
  if (too_large != nullptr) *too_large = over;
  if (over) value.bytes.clear();
  return value;
}

std::optional<Time> X11Driver::State::server_time() {
  XChangeProperty(display, own, atoms.time_property, atoms.integer, 8, PropModeAppend, nullptr, 0);
  XFlush(display);
  auto stamped = wait_for(
      [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == own && e.xproperty.atom == atoms.time_property;
      },
      std::chrono::steady_clock::now() + options.request_timeout);
  if (!stamped) return std::nullopt;
  return stamped->xproperty.time;
}

bool X11Driver::State::post(std::function<void()> job) {
  if (!alive) return false;
  {
    std::lock_guard lock(requests_mutex);
    requests.push_back(std::move(job));
  }
  wake();
  return true;
}

void X11Driver::State::run_requests() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(requests_mutex);
      if (requests.empty()) return;
      job = std::move(requests.front());
      requests.pop_front();
    }
    job();
  }
}

void X11Driver::State::wait_for_connection(int timeout_ms) {
  pollfd fds[3] = {{ConnectionNumber(display), POLLIN, 0},
                   {wake_fd, POLLIN, 0},
                   {record_display != nullptr ? ConnectionNumber(record_display) : -1, POLLIN, 0}};
  if (poll(fds, 3, timeout_ms) <= 0) return;
  if (fds[0].revents & (POLLHUP | POLLERR)) {
    // Let Xlib see the broken connection itself, so its handlers run once.
    (void)XPending(display);
  }
  // Keys recorded meanwhile are taken off the record connection, to be fed in by the main loop.
  if (record_display != nullptr && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) && !display_lost)
    XRecordProcessReplies(record_display);
  if (fds[1].revents & POLLIN) {
    std::uint64_t count = 0;
    (void)!read(wake_fd, &count, sizeof count);
  }
}

std::optional<XEvent> X11Driver::State::wait_for(const std::function<bool(const XEvent&)>& wanted,
                                                 SteadyTime deadline) {
  for (;;) {
    while (!display_lost && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (wanted(event)) return event;
      handle_during_wait(event);
    }
    if (display_lost || stopping) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    wait_for_connection(static_cast<int>(left.count()));
  }
}

void X11Driver::State::handle_during_wait(const XEvent& event) {
  switch (event.type) {
    case SelectionRequest:
    case SelectionClear:
      handle(event);
      return;
    case PropertyNotify:
      // Our own window's property notices belong to transfers that are over; deletions on
      // requestors carry the program's outgoing transfers on.
      if (event.xproperty.window == own) return;
      if (event.xproperty.state == PropertyDelete && event.xproperty.window != root) {
        handle(event);
        return;
      }
      break;
    default:
      break;
  }
  deferred.push_back(event);
}

void X11Driver::State::expire_transfers() {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(outgoing, [&](const OutgoingTransfer& t) {
    if (t.deadline > now) return false;
    x11_log().warn("an incremental transfer of {} bytes to window 0x{:x} was given up: the requestor stopped taking it",
                   t.bytes.size(), t.requestor);
    return true;
  });
}

void X11Driver::State::handle(const XEvent& event) {
  if (on_keyboard_event(event)) return;
  if (event.type == xfixes_event_base + XFixesSelectionNotify) {
    const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    // A copy is read as of the moment it was made; an owner's going away is dated when it went.
    on_selection_owner(notice.owner, notice.selection, notice.subtype,
                       notice.owner == None ? notice.timestamp : notice.selection_timestamp);
    return;
  }
  switch (event.type) {
    case SelectionRequest:
      on_selection_request(event.xselectionrequest);
      break;
    case SelectionClear:
      if (event.xselectionclear.selection == atoms.clipboard && event.xselectionclear.window == own) {
        owns_clipboard = false;
        served.clear();
      }
      break;
    case PropertyNotify:
      if (event.xproperty.window == root) {
        if (event.xproperty.atom == atoms.net_active_window) follow_active_window();
        if (event.xproperty.atom == atoms.net_supporting_wm_check) refresh_window_manager();
        if (event.xproperty.atom == atoms.net_client_list) activate_listed_late();
        // A new keymap's names come after its notice: the layout is read again when they do.
        if (event.xproperty.atom == atoms.xkb_rules_names) read_keyboard();
      } else if (event.xproperty.state == PropertyDelete) {
        on_property_deleted(event.xproperty.window, event.xproperty.atom);
      }
      break;
    case DestroyNotify:
      forget_window(event.xdestroywindow.window);
      own_windows.erase(event.xdestroywindow.window);
      break;
    case KeyPress:
    case KeyRelease:
      on_grabbed_key(event.xkey);
      break;
    case MappingNotify:
      XRefreshKeyboardMapping(const_cast<XMappingEvent*>(&event.xmapping));
      read_keyboard();
      break;
    default:
      break;
  }
}

void X11Driver::State::run() {
  set_current_thread_name(kThreadName);
  // A write to a server that went away fails with EPIPE on this thread instead of ending the
  // process with SIGPIPE.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  tl_driver = this;
  refresh_window_manager();
  take_clipboard_manager();
  follow_active_window();
  while (!stopping && !display_lost) {
    run_requests();
    if (record_display != nullptr) take_recorded();
    while (!deferred.empty() && !display_lost) {
      XEvent event = deferred.front();
      deferred.pop_front();
      handle(event);
    }
    if (program_wrote.exchange(false)) take_program_write();
    while (!display_lost && deferred.empty() && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      handle(event);
    }
    expire_transfers();
    bool queued = false;
    {
      std::lock_guard lock(requests_mutex);
      queued = !requests.empty();
    }
    if (keyboard_wanted && !keyboard_grabbed) try_grab_keyboard();
    if (display_lost || stopping || !deferred.empty() || program_wrote || queued) continue;
    // Keys read off the record connection only now are handed on before the wait: once read,
    // nothing of them is left on its socket to wake the wait.
    if (record_display != nullptr) {
      XRecordProcessReplies(record_display);
      if (!recorded.empty()) continue;
    }
    int wait = outgoing.empty() ? -1 : static_cast<int>(options.request_timeout.count());
    if (const int retry = hold_retry_wait_ms(); retry >= 0 && (wait < 0 || retry < wait)) wait = retry;
    wait_for_connection(wait);
  }
  if (display_lost) {
    x11_log().error("the X display went away; the X11 desktop driver stopped");
    if (record_display != nullptr) XCloseDisplay(record_display);
    record_display = nullptr;
  } else {
    stop_record();
    XDestroyWindow(display, own);
  }
  // Closing a broken connection only frees it: its exit handler returns, as for any other call.
  XCloseDisplay(display);
  display = nullptr;
  tl_driver = nullptr;
  alive = false;
}

X11Driver::X11Driver(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::expected<std::unique_ptr<X11Driver>, std::string> X11Driver::start(Desktop& desktop, X11DriverOptions options) {
  install_x11_error_handlers();
  auto state = std::make_unique<State>(desktop, std::move(options));
  state->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->wake_fd < 0) return std::unexpected("the X11 driver's wake-up could not be made");
  std::string error;
  // The connection is opened here, on the caller's thread, so that a failure is the caller's
  // answer; from then on only the driver's thread touches it.
  tl_driver = state.get();
  const bool connected = state->connect(error);
  tl_driver = nullptr;
  if (!connected) return std::unexpected(error);
  State* raw = state.get();
  desktop.clipboard().set_program_write_observer([raw] {
    raw->program_wrote = true;
    raw->wake();
  });
  desktop.input().set_desktop_hotkeys({
      .grab = [raw](std::uint32_t modifiers, std::uint32_t vk) -> std::expected<void, std::uint32_t> {
        auto answer = std::make_shared<std::promise<std::expected<void, std::uint32_t>>>();
        auto granted = answer->get_future();
        if (!raw->post([raw, answer, modifiers, vk] { answer->set_value(raw->grab_hotkey(modifiers, vk)); })) return {};
        if (granted.wait_for(kGrabWait) != std::future_status::ready) {
          x11_log().warn("the X server was not asked for a hotkey in time; it works only where the desktop sees it");
          return {};
        }
        return granted.get();
      },
      .release = [raw](std::uint32_t modifiers, std::uint32_t vk) {
        raw->post([raw, modifiers, vk] { raw->release_hotkey(modifiers, vk); });
      },
  });
  desktop.windows().watch_program_foreground(
      [raw](std::uint64_t window) { raw->post([raw, window] { raw->activate_on_x(window); }); });
  desktop.input().set_keyboard_hold_observer([raw](bool held) { raw->post([raw, held] { raw->hold_keyboard(held); }); });
  desktop.input().set_injection_observer([raw](std::span<const KeyboardInput> keys) {
    raw->post([raw, batch = std::vector<KeyboardInput>(keys.begin(), keys.end())] { raw->play_injected(batch); });
  });
  desktop.set_frozen_screens(make_x11_frozen_screens(DisplayString(state->display), desktop.clock()));
  x11_log().info("the X11 desktop driver runs on display {}", DisplayString(state->display));
  state->thread = std::thread([raw] { raw->run(); });
  const bool accessibility = state->options.accessibility;
  std::unique_ptr<X11Driver> driver(new X11Driver(std::move(state)));
  if (accessibility) {
    if (auto half = X11Accessibility::start(desktop))
      driver->accessibility_ = std::move(*half);
    else
      x11_log().info("the focused fields of X11 programs are not read ({})", half.error());
  }
  return driver;
}

X11Driver::~X11Driver() {
  accessibility_.reset();
  state_->desktop.clipboard().set_program_write_observer(nullptr);
  state_->desktop.input().set_desktop_hotkeys({});
  state_->desktop.input().set_injection_observer(nullptr);
  state_->desktop.input().set_keyboard_hold_observer(nullptr);
  state_->desktop.windows().watch_program_foreground({});
  state_->desktop.set_frozen_screens(nullptr);
  state_->stopping = true;
  state_->wake();
  if (state_->thread.joinable()) state_->thread.join();
}

bool X11Driver::running() const { return state_->alive; }

}  // namespace qm::os
