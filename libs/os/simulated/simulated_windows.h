#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "os/simulated/window_table.h"
#include "os/windows.h"

namespace qm::os {

class DesktopClock;
class SimulatedMonitors;
struct SentMessage;

// A window of another program, as a test opens it. Child windows (a parent given) get WS_CHILD;
// the rectangle is in screen coordinates.
struct ForeignWindow {
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;  // 0: a new thread of that program
  std::string class_name;
  std::string title;
  std::uint32_t style = 0x10CF0000;  // WS_OVERLAPPEDWINDOW | WS_VISIBLE
  std::uint32_t ex_style = 0;
  Rect rect{100, 100, 900, 700};
  Hwnd parent = 0;
  Hwnd owner = 0;
  DpiAwareness awareness = DpiAwareness::kPerMonitor;
};

// What a test may check of a window.
struct WindowSnapshot {
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect;
  bool message_only = false;
  std::uint32_t thread_id = 0;
  std::uint32_t process_id = 0;
  bool cloaked = false;
  std::optional<std::uint8_t> alpha;
  std::map<std::uint32_t, std::uint32_t> dwm_attributes;
  std::optional<WindowRegion> region;
  std::size_t set_window_pos_calls = 0;   // how often SetWindowPos was called on it
  std::size_t set_window_long_calls = 0;  // ... and SetWindowLongPtrW
  // Every DwmSetWindowAttribute call on it, taken or refused: attribute and value.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> dwm_calls;
  std::uint32_t display_affinity = 0;     // WDA_NONE until the program sets another
  std::size_t display_affinity_calls = 0;  // how often SetWindowDisplayAffinity was called on it
};

// The windows of the simulated desktop. Windows of the program run their procedures on their
// own threads, as on the real system; windows of other programs are records a test creates,
// which note what they are sent. Timers run on the desktop's clock: in manual mode a timer
// fires only after a test advanced the clock past it.
class SimulatedWindows final : public Windows {
 public:
  // `own_process_id` is the program's: its windows are the ones with procedures.
  SimulatedWindows(DesktopClock& clock, SimulatedMonitors& monitors, std::uint32_t own_process_id);
  ~SimulatedWindows() override;
  SimulatedWindows(const SimulatedWindows&) = delete;
  SimulatedWindows& operator=(const SimulatedWindows&) = delete;

  std::expected<void, std::uint32_t> register_class(WindowClass window_class) override;
  std::expected<Hwnd, std::uint32_t> create_window(const WindowRequest& wanted) override;
  std::expected<void, std::uint32_t> destroy_window(Hwnd window) override;
  bool is_window(Hwnd window) const override;
  std::int64_t def_window_proc(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                               std::int64_t lparam) override;
  std::expected<std::int64_t, std::uint32_t> get_window_long(Hwnd window, int index) const override;
  std::expected<std::int64_t, std::uint32_t> set_window_long(Hwnd window, int index, std::int64_t value) override;
  std::expected<std::string, std::uint32_t> get_class_name(Hwnd window) const override;
  std::expected<std::string, std::uint32_t> get_window_text(Hwnd window) const override;
  std::expected<void, std::uint32_t> set_window_text(Hwnd window, std::string_view text) override;
  WindowThreadProcess get_window_thread_process_id(Hwnd window) const override;
  Hwnd get_ancestor(Hwnd window, std::uint32_t flags) const override;
  std::vector<Hwnd> enum_windows() const override;
  std::vector<Hwnd> enum_child_windows(Hwnd parent) const override;
  std::vector<Hwnd> enum_thread_windows(std::uint32_t thread_id) const override;
  Hwnd find_window_ex(Hwnd parent, Hwnd child_after, std::optional<std::string_view> class_name,
                      std::optional<std::string_view> title) const override;

  bool show_window(Hwnd window, int command) override;
  bool is_window_visible(Hwnd window) const override;
  bool is_hung_app_window(Hwnd window) const override;
  std::expected<void, std::uint32_t> set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                                                    std::int32_t cx, std::int32_t cy, std::uint32_t flags) override;
  std::expected<Rect, std::uint32_t> get_window_rect(Hwnd window) const override;
  std::expected<Rect, std::uint32_t> get_client_rect(Hwnd window) const override;
  std::expected<Point, std::uint32_t> client_to_screen(Hwnd window, Point point) const override;
  std::uint32_t get_dpi_for_window(Hwnd window) const override;
  std::int32_t dwm_set_window_attribute(Hwnd window, std::uint32_t attribute, std::uint32_t value) override;
  std::expected<std::uint32_t, std::int32_t> dwm_get_window_attribute(Hwnd window,
                                                                     std::uint32_t attribute) const override;
  std::expected<void, std::uint32_t> set_layered_window_attributes(Hwnd window, std::uint32_t colour_key,
                                                                   std::uint8_t alpha, std::uint32_t flags) override;
  std::expected<LayeredAttributes, std::uint32_t> get_layered_window_attributes(Hwnd window) const override;
  std::expected<Rect, std::int32_t> dwm_get_extended_frame_bounds(Hwnd window) const override;
  std::uint64_t create_rect_rgn(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
  int combine_rgn(std::uint64_t dest, std::uint64_t source1, std::uint64_t source2, int mode) override;
  std::expected<void, std::uint32_t> set_window_display_affinity(Hwnd window, std::uint32_t affinity) override;
  std::uint64_t create_round_rect_rgn(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                      std::int32_t ellipse_width, std::int32_t ellipse_height) override;
  bool set_window_rgn(Hwnd window, std::uint64_t region, bool redraw) override;
  bool delete_object(std::uint64_t object) override;
  std::expected<std::uint32_t, std::uint32_t> system_parameters_info(std::uint32_t action) const override;
  std::int32_t get_system_metrics(int index) const override;
  std::int32_t get_system_metrics_for_dpi(int index, std::uint32_t dpi) const override;
  std::int64_t set_thread_dpi_awareness_context(std::int64_t context) override;
  Hwnd window_from_point(Point point) const override;

  Hwnd get_shell_window() const override;
  Hwnd get_foreground_window() const override;
  bool set_foreground_window(Hwnd window) override;
  std::expected<void, std::uint32_t> bring_window_to_top(Hwnd window) override;
  Hwnd get_focus() const override;
  std::expected<Hwnd, std::uint32_t> set_focus(Hwnd window) override;
  std::optional<GuiThreadInfo> get_gui_thread_info(std::uint32_t thread_id) const override;
  bool attach_thread_input(std::uint32_t attach_from, std::uint32_t attach_to, bool attach) override;

  std::expected<void, std::uint32_t> post_message(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                                  std::int64_t lparam) override;
  std::expected<void, std::uint32_t> post_thread_message(std::uint32_t thread_id, std::uint32_t message,
                                                         std::uint64_t wparam, std::int64_t lparam) override;
  std::int64_t send_message(Hwnd window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override;
  // Another program's window answers WM_GETTEXTLENGTH with its text's length in UTF-16 units
  // (an edit box's text is its title) and any other message with 0.
  std::expected<std::int64_t, std::uint32_t> send_message_timeout(Hwnd window, std::uint32_t message,
                                                                  std::uint64_t wparam, std::int64_t lparam,
                                                                  std::uint32_t flags, std::uint32_t timeout_ms) override;
  int get_message(Msg& msg, Hwnd filter, std::uint32_t first, std::uint32_t last) override;
  bool peek_message(Msg& msg, Hwnd filter, std::uint32_t first, std::uint32_t last, std::uint32_t remove) override;
  bool translate_message(const Msg& msg) override;
  std::expected<std::int64_t, std::uint32_t> dispatch_message(const Msg& msg) override;
  void post_quit_message(int exit_code) override;
  std::uint32_t get_message_time() const override;
  std::uint32_t get_tick_count() const override;

  std::expected<void, std::uint32_t> set_timer(Hwnd window, std::uint64_t id, std::uint32_t elapse_ms) override;
  std::expected<void, std::uint32_t> kill_timer(Hwnd window, std::uint64_t id) override;
  std::uint64_t get_system_menu(Hwnd window) override;
  int enable_menu_item(std::uint64_t menu, std::uint32_t command, std::uint32_t flags) override;
  std::uint32_t track_popup_menu(std::uint64_t menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                                 Hwnd owner) override;

  // The system menu as it was shown: where, owned by which window, and each entry's command with
  // whether it could be chosen, in the menu's order.
  struct ShownMenu {
    Hwnd owner = 0;
    Point at;
    std::uint32_t flags = 0;
    std::vector<std::pair<std::uint32_t, bool>> entries;
  };
  std::vector<ShownMenu> menus_shown() const;
  // The user's choice in the next menus shown, one each (0: the user dismisses it); a greyed
  // entry cannot be chosen and answers 0. With none scripted a menu is dismissed.
  void choose_in_next_menus(std::vector<std::uint32_t> commands);
  // Windows whose move or size loop the system menu's Move or Size began (WM_SYSCOMMAND reaching
  // DefWindowProc), with the command.
  std::vector<std::pair<Hwnd, std::uint32_t>> move_size_loops() const;
  // While set, cloaking is refused as on a desktop without composition
  // (DWM_E_COMPOSITIONDISABLED); uncloaking still succeeds.
  void refuse_cloaks(bool refuse);

  // Makes every following create_window fail with `error` (as a system out of window handles
  // would) until cleared.
  void set_creation_failure(std::optional<std::uint32_t> error);
  // Makes every following set_timer fail with `error` (as a system out of timers would) until
  // cleared.
  void set_timer_failure(std::optional<std::uint32_t> error);

  // The system's answer to SystemParametersInfoW for `action`; none makes the call fail. Client
  // area animations start on.
  void set_system_parameter(std::uint32_t action, std::optional<std::uint32_t> value);
  // The system's answer to GetSystemMetrics for `index` (the user swaps the mouse buttons ...);
  // for a size metric, its value at 96 DPI, which GetSystemMetricsForDpi scales. The icon sizes
  // start at 32 and 16; the virtual screen's metrics follow the monitors.
  void set_system_metric(int index, std::int32_t value);
  // The window manager of this build: the dark-mode switch answers to attribute 19 before build
  // 18985 and to 20 from then on, border and caption colours exist from 22000 on and system
  // backdrops from 22621 on; other attributes are refused with E_INVALIDARG. Starts at 22631.
  void set_window_manager_build(std::uint32_t build);
  // The DPI awareness context a thread set for itself (system aware until it sets one).
  std::int64_t thread_dpi_awareness_context(std::uint32_t thread_id) const;
  // Makes region creation, or giving a window its region, fail until cleared.
  void set_region_failures(bool creation, bool assignment);
  // Regions made and not yet owned by a window or deleted: a leak when the program is done.
  std::size_t loose_regions() const;

  // The system tells every top-level window that a setting changed: WM_SETTINGCHANGE with the
  // area's name ("ImmersiveColorSet" when the apps' light or dark mode changed) in lParam as a
  // NUL-terminated UTF-8 text. It waits at most `timeout` for each window of the program, as
  // SendMessageTimeout does; other programs' windows note it.
  void broadcast_setting_change(std::string_view area, std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // The window's update region (InvalidateRect adds to it, none: the whole client area): while
  // one is left the window's thread is given WM_PAINT when nothing is posted to it. `validate`
  // takes it (BeginPaint, and DefWindowProc for WM_PAINT); the stand-in's windows get one only
  // from `invalidate`, not from being shown.
  bool invalidate(Hwnd window, std::optional<Rect> client_rect);
  std::optional<Rect> validate(Hwnd window);
  std::optional<Rect> update_rect(Hwnd window) const;

  // A program shows its text caret in `window` at `client_rect` (the window's client
  // coordinates), as CreateCaret and SetCaretPos do; none destroys it. One caret per thread.
  void set_caret(Hwnd window, std::optional<Rect> client_rect);
  // The program behind `window` stops looking at its messages (or looks again): the system calls
  // the window hung.
  void set_hung(Hwnd window, bool hung);

  // Called after each call that may have changed a window of the program (shown or hidden,
  // moved or sized, its styles or its cloak), on the thread that called, outside the desktop's
  // locks: the window shell follows the program's windows with it. Empty removes the watch.
  void watch_own_windows(std::function<void(Hwnd)> changed);
  // Called when a call of the program made a window the foreground (SetForegroundWindow, a window
  // shown with activation), with that window; under the desktop's lock, so it must neither block
  // nor call the desktop: a driver of a real desktop activates that window there. Empty removes it.
  void watch_program_foreground(std::function<void(Hwnd)> changed);

  // Other programs. Their posts and sends to the program's windows go through the interface
  // above, called from the test's thread. A visible window raises EVENT_OBJECT_SHOW as it opens.
  Hwnd create_foreign_window(const ForeignWindow& wanted);
  // The other program closes its window (and its children); no procedure runs.
  void destroy_foreign_window(Hwnd window);
  // What was posted or sent to a window of another program, oldest first.
  std::vector<Msg> messages_received(Hwnd foreign_window) const;

  // The user. Clicking a window makes it the foreground window with the focus on it, and its
  // program the one that received the last input.
  void user_activates(Hwnd window);
  // The user puts the keyboard focus on `window` (a control of another program, or its
  // top-level window): its top-level window comes to the front (EVENT_SYSTEM_FOREGROUND when that
  // changes) and the program raises EVENT_OBJECT_FOCUS for `window`.
  void user_focuses(Hwnd window);
  // The user drags another program's top-level window to `rect`: EVENT_SYSTEM_MOVESIZESTART,
  // EVENT_OBJECT_LOCATIONCHANGE (OBJID_WINDOW) and EVENT_SYSTEM_MOVESIZEEND.
  void user_moves(Hwnd window, Rect rect);
  // The user restores another program's minimised window: EVENT_SYSTEM_MINIMIZEEND.
  void user_restores(Hwnd window);
  // Another program scrolls `window`: EVENT_SYSTEM_SCROLLINGSTART.
  void program_scrolls(Hwnd window);
  // Another program moves its text caret in `window` to `client_rect` (as `set_caret`) and
  // raises EVENT_OBJECT_LOCATIONCHANGE for OBJID_CARET.
  void program_moves_caret(Hwnd window, std::optional<Rect> client_rect);
  // The user clicks at a point of the screen: the click reaches the frontmost visible top-level
  // window there that does not let the mouse through (a layered window with WS_EX_TRANSPARENT
  // does), which becomes the foreground window unless it has WS_EX_NOACTIVATE. Answers that
  // window, 0 when the click hit none.
  Hwnd user_clicks(Point point);
  // The input pipeline reports which program received the last input event.
  void note_input_received(std::uint32_t process_id);
  // How often SetForegroundWindow was refused.
  std::size_t foreground_refusals() const;
  // The next `count` SetForegroundWindow calls are refused whatever the caller's rights, as a
  // program that guards its focus (or the system's foreground lock) would make them fail.
  void refuse_next_foreground(std::size_t count);

  // Observing.
  std::optional<WindowSnapshot> snapshot(Hwnd window) const;
  // The messages posted to a thread of the program and not yet taken, oldest first.
  std::vector<Msg> queued_messages(std::uint32_t thread_id) const;
  // Waits until every thread that runs a message loop waits in it with nothing to take: what was
  // posted, sent or came due before the call has been handled. False when `timeout` passed first.
  bool wait_until_idle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until the thread has no queue any more (it ended, or never had one).
  bool wait_for_thread_exit(std::uint32_t thread_id, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // For the other facilities: the system sends a message and waits at most `timeout` for the
  // answer; none when the window is gone, its thread ended or did not answer in time.
  std::optional<std::int64_t> system_send(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                          std::int64_t lparam, std::chrono::milliseconds timeout);
  // The system calls into a thread of the program (a low-level hook): the call runs on that
  // thread when it next looks at its queue, as a sent message would, or at once when the caller
  // is that thread. None when the thread has no queue or did not answer within `timeout`.
  std::optional<std::int64_t> system_call(std::uint32_t thread_id, std::function<std::int64_t()> call,
                                          std::chrono::milliseconds timeout);
  bool has_queue(std::uint32_t thread_id) const;
  // The input facility turns key messages into characters (TranslateMessage) with its layouts.
  void set_translator(std::function<bool(const Msg&)> translator);
  // Explorer names its desktop window the shell window (SetShellWindow); 0 takes it back.
  void set_shell_window(Hwnd window);

  struct Core;

 private:
  friend class SimulatedWinEvents;

  // Tells the own-window watch about a window once the call that changed it let go of the lock.
  class ChangeNote {
   public:
    ChangeNote(const SimulatedWindows& windows, Hwnd window) : windows_(windows), window_(window) {}
    ~ChangeNote() { windows_.note_own_change(window_); }
    ChangeNote(const ChangeNote&) = delete;
    ChangeNote& operator=(const ChangeNote&) = delete;

   private:
    const SimulatedWindows& windows_;
    Hwnd window_;
  };
  void note_own_change(Hwnd window) const;

  std::optional<std::int64_t> send(Hwnd window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam,
                                   std::optional<std::chrono::milliseconds> timeout);
  std::optional<std::int64_t> await_sent(std::unique_lock<std::mutex>& lock, std::uint32_t owner,
                                         std::shared_ptr<SentMessage> item,
                                         std::optional<std::chrono::milliseconds> timeout);
  std::optional<Msg> next_message(std::unique_lock<std::mutex>& lock, Hwnd filter, std::uint32_t first,
                                  std::uint32_t last, bool remove);
  void activate_if_allowed(Hwnd window);

  DesktopClock& clock_;
  SimulatedMonitors& monitors_;
  std::shared_ptr<Core> core_;
  struct Menus;
  std::unique_ptr<Menus> menus_;
};

}  // namespace qm::os
