#pragma once

// The driver's state, shared by its sources only: this header names Xlib and stays inside the
// driver's folder.

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "os/geometry.h"
#include "os/input.h"
#include "os/x11/x11_driver.h"
#include "os/x11/x11_formats.h"

namespace qm::os {

using SteadyTime = std::chrono::steady_clock::time_point;

log::Logger& x11_log();

// Xlib's error handlers are process-wide: installed once, they keep the errors of this library's
// connections and pass every other connection's on to the handlers that were there.
void install_x11_error_handlers();
// A connection of this library's own besides the driver's, whose errors and loss the calling
// thread collects while it is set (none: unset).
struct X11Trap {
  Display* display = nullptr;
  int last_error = 0;
  bool lost = false;
};
void set_thread_x11_trap(X11Trap* trap);

class DesktopClock;
class FrozenScreens;
// The colour pick's frozen screens on `display_name` (empty: DISPLAY's), each on a connection of
// its own, timed by `clock`.
std::shared_ptr<FrozenScreens> make_x11_frozen_screens(std::string display_name, DesktopClock& clock);

struct X11Atoms {
  Atom clipboard, clipboard_manager, targets, multiple, timestamp, save_targets, incr, atom_pair, integer, atom;
  Atom utf8_string, net_wm_pid, client_leader, wm_class, net_wm_name, net_active_window, net_supporting_wm_check;
  Atom own_property, time_property, desktop_window, net_client_list, xkb_rules_names;
};

// What was read of another program's copy: kept to serve again once that program goes away.
struct CapturedCopy {
  Window owner = None;
  Time time = CurrentTime;
  std::vector<ServedTarget> targets;
  bool concealed = false;
};

// An incremental transfer to a requestor, one chunk per deletion of its property.
struct OutgoingTransfer {
  Window requestor = None;
  Atom property = None;
  Atom type = None;
  Bytes bytes;
  std::size_t sent = 0;
  SteadyTime deadline;
};

// A key event the record extension saw.
struct RecordedKey {
  unsigned int keycode = 0;
  bool press = false;
  bool operator==(const RecordedKey&) const = default;
};

// A chord the program holds on the X server, with every lock variant of it.
struct Grab {
  std::uint32_t modifiers = 0;
  std::uint32_t vk = 0;
  unsigned int keycode = 0;
  unsigned int mask = 0;
};

std::optional<unsigned long> keysym_of_vk(std::uint32_t vk);
std::uint32_t vk_of_keysym(unsigned long keysym);

// A property's value as read: bytes for formats 8 and 16, items for format 32.
struct PropertyValue {
  Atom type = None;
  int format = 0;
  Bytes bytes;
  std::vector<unsigned long> items;
};

struct X11Driver::State {
  State(Desktop& d, X11DriverOptions o) : desktop(d), options(std::move(o)) {}
  ~State();

  Desktop& desktop;
  const X11DriverOptions options;
  Display* display = nullptr;
  Window root = None;
  Window own = None;  // unmapped: owns selections, receives conversions and timestamps
  X11Atoms atoms{};
  int xfixes_event_base = 0;
  int xkb_event_base = -1;  // none: the layout is read at start and at keyboard mapping changes only
  bool has_xres = false;
  bool window_manager = false;
  std::size_t chunk_bytes = 65536;
  int wake_fd = -1;
  std::atomic<bool> stopping{false};
  std::atomic<bool> alive{true};
  std::atomic<bool> program_wrote{false};
  bool display_lost = false;
  int last_error = 0;
  std::thread thread;

  std::map<Window, std::uint64_t> windows;       // X window -> desktop window
  std::map<Window, std::uint64_t> own_windows;   // the program's own X windows -> their desktop windows
  std::vector<Window> focus_lent;                // own windows whose hints take the focus for now
  // The program's foreground window whose X window the window manager did not list yet: a window
  // manager shows a window before it lists it, so the program may bring it to the front between.
  std::uint64_t unlisted_foreground = 0;
  std::map<Window, long> event_masks;            // what we selected on other programs' windows
  std::map<std::uint32_t, std::uint64_t> processes;  // process id -> its start time in /proc
  std::deque<XEvent> deferred;

  CapturedCopy captured;
  std::vector<ServedTarget> served;  // what the program's CLIPBOARD serves while it owns it
  bool owns_clipboard = false;
  Time owned_since = CurrentTime;
  std::vector<OutgoingTransfer> outgoing;

  // Keys: the chords grabbed, the record extension's connection and what it saw, the synthetic
  // keys whose echo it will show.
  static constexpr std::size_t kEchoLimit = 256;
  std::vector<Grab> grabs;
  unsigned int num_lock_mask = 0;
  int group = 0;
  Display* record_display = nullptr;
  unsigned long record_context = 0;
  std::vector<RecordedKey> recorded;
  bool record_started = false;
  bool record_ended = false;
  std::deque<RecordedKey> injected_echo;
  // The keyboard held for a hook that takes every key (the popup's capture); a grab another
  // client holds is tried again until `hold_retry_until`.
  bool keyboard_wanted = false;
  bool keyboard_grabbed = false;
  SteadyTime hold_retry_until{};

  // Work other threads hand to the connection's thread.
  std::mutex requests_mutex;
  std::deque<std::function<void()>> requests;
  bool post(std::function<void()> job);
  void run_requests();

  // The connection's thread.
  void run();
  bool connect(std::string& error);
  void handle(const XEvent& event);
  // Handles what a wait is not waiting for: requests to the program's selections at once,
  // everything else after the wait.
  void handle_during_wait(const XEvent& event);
  std::optional<XEvent> wait_for(const std::function<bool(const XEvent&)>& wanted, SteadyTime deadline);
  void wait_for_connection(int timeout_ms);
  void wake();
  void expire_transfers();

  // Errors of this connection: clears, runs, and answers the error code the calls left (0: none).
  int trapped(const std::function<void()>& calls);
  std::optional<PropertyValue> get_property(Window window, Atom property, std::size_t bound, bool remove,
                                            bool* too_large = nullptr);
  std::string atom_name(Atom atom);
  Atom intern(std::string_view name);
  std::optional<Time> server_time();

  // Programs and windows (x11_programs.cpp).
  std::uint32_t process_of(Window window);
  std::uint32_t ensure_process(std::uint32_t pid);
  std::uint64_t ensure_window(Window window);
  // The program's own window: its desktop window, as the window shell named it on the X window.
  std::uint64_t own_twin(Window window);
  void forget_window(Window window);
  void select_events(Window window, long mask);
  void follow_active_window();
  void activate(Window window);
  // The program made a window the foreground: the X window it stands for becomes the active one.
  void activate_on_x(std::uint64_t desktop_window);
  // The window manager listed its clients anew: a foreground window whose X window it had not
  // listed yet, still in front on the desktop, is activated now.
  void activate_listed_late();
  Window x_window_of(std::uint64_t desktop_window);
  // A window of the program that takes no focus by a click (its hints say so) still takes it when
  // the program activates it, as on Windows: its hints let it for that activation, until another
  // window is the active one.
  void lend_focus(Window window);
  void take_back_lent_focus(Window keep);
  void follow_input_focus();
  void refresh_window_manager();
  void sweep_processes();

  // Keys (x11_keys.cpp).
  unsigned int modifier_mask(std::uint32_t modifiers) const;
  void read_keyboard();
  void watch_keyboard_group();
  // An XKB notice: the layout read again when the group or the keymap changed. False for any other event.
  bool on_keyboard_event(const XEvent& event);
  std::uint32_t vk_of_keycode(unsigned int keycode);
  std::expected<void, std::uint32_t> grab_hotkey(std::uint32_t modifiers, std::uint32_t vk);
  void release_hotkey(std::uint32_t modifiers, std::uint32_t vk);
  void on_grabbed_key(const XKeyEvent& key);
  void start_record();
  void stop_record();
  void take_recorded();
  void play_injected(const std::vector<KeyboardInput>& keys);
  void hold_keyboard(bool held);
  void try_grab_keyboard();
  // How long the connection's thread may wait before it tries the keyboard's grab again (-1: no retry).
  int hold_retry_wait_ms() const;

  // The clipboard (x11_clipboard.cpp).
  void on_selection_owner(Window owner, Atom selection, int subtype, Time time);
  std::expected<PropertyValue, std::string> convert(Atom target, Time time, std::size_t bound);
  std::expected<PropertyValue, std::string> read_incremental(std::size_t lower_bound, std::size_t bound);
  std::optional<CapturedCopy> read_copy(Window owner, Time time);
  void commit_copy(const CapturedCopy& copy, std::vector<ClipboardData> formats);
  void take_program_write();
  // Owns CLIPBOARD from `at` (else the server's time now) and serves `targets`.
  bool own_clipboard(std::vector<ServedTarget> targets, std::string_view why, std::optional<Time> at = std::nullopt);
  void take_clipboard_manager();
  void on_selection_request(const XSelectionRequestEvent& request);
  bool serve_target(Window requestor, Atom target, Atom property);
  void on_save_targets(const XSelectionRequestEvent& request);
  void on_property_deleted(Window window, Atom property);
};

}  // namespace qm::os
