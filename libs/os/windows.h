#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/geometry.h"

namespace qm::os {

// The procedure a window class names: one message of one window in, the message's result out.
// It runs on the thread that owns the window and must not throw.
using WindowProc = std::function<std::int64_t(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                              std::int64_t lparam)>;

struct WindowClass {
  std::string name;
  std::uint32_t style = 0;
  WindowProc proc;
};

// What CreateWindowExW is given. `parent` is 0 for a top-level window, kHwndMessage for a
// message-only one, the parent of a child window (style WS_CHILD; position relative to the
// parent's client area), or else the owner of a top-level window.
struct WindowRequest {
  std::uint32_t ex_style = 0;
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  Hwnd parent = 0;
};

// One queued message. `time` is the tick count when it was posted, `pt` the cursor then.
struct Msg {
  Hwnd hwnd = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  std::uint32_t time = 0;
  Point pt;
};

struct WindowThreadProcess {
  std::uint32_t thread_id = 0;
  std::uint32_t process_id = 0;
};

// The input state of one thread (GetGUIThreadInfo). The caret's rectangle is in the client
// coordinates of the caret's window.
struct GuiThreadInfo {
  Hwnd active = 0;
  Hwnd focus = 0;
  Hwnd caret = 0;
  Rect caret_rect;
};

// Windows, their classes, the per-thread message queues, timers, foreground and focus: the
// windowing calls of the system. Text crosses as UTF-8. Calls that fail answer the Win32 error
// code the system would leave as the thread's last error; the window-manager attribute calls
// answer HRESULTs.
// GetLayeredWindowAttributes's answer.
struct LayeredAttributes {
  std::uint32_t colour_key = 0;
  std::uint8_t alpha = 255;
  std::uint32_t flags = 0;  // LWA_COLORKEY, LWA_ALPHA
};

class Windows {
 public:
  virtual ~Windows() = default;

  // Classes and windows. Classes are the process's; a second registration of a name fails with
  // ERROR_CLASS_ALREADY_EXISTS. A window belongs to the thread that created it; only that thread
  // may destroy it, dispatch its messages and run its timers.
  virtual std::expected<void, std::uint32_t> register_class(WindowClass window_class) = 0;
  virtual std::expected<Hwnd, std::uint32_t> create_window(const WindowRequest& wanted) = 0;
  virtual std::expected<void, std::uint32_t> destroy_window(Hwnd window) = 0;
  virtual bool is_window(Hwnd window) const = 0;
  virtual std::int64_t def_window_proc(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                       std::int64_t lparam) = 0;
  // GWL_STYLE, GWL_EXSTYLE, GWLP_USERDATA. Setting answers the previous value.
  virtual std::expected<std::int64_t, std::uint32_t> get_window_long(Hwnd window, int index) const = 0;
  virtual std::expected<std::int64_t, std::uint32_t> set_window_long(Hwnd window, int index, std::int64_t value) = 0;
  virtual std::expected<std::string, std::uint32_t> get_class_name(Hwnd window) const = 0;
  virtual std::expected<std::string, std::uint32_t> get_window_text(Hwnd window) const = 0;
  virtual std::expected<void, std::uint32_t> set_window_text(Hwnd window, std::string_view text) = 0;
  // Zeros for a handle that is no window.
  virtual WindowThreadProcess get_window_thread_process_id(Hwnd window) const = 0;
  // GA_PARENT, GA_ROOT, GA_ROOTOWNER; 0 for none.
  virtual Hwnd get_ancestor(Hwnd window, std::uint32_t flags) const = 0;
  // The top-level windows, front to back; message-only windows are not among them.
  virtual std::vector<Hwnd> enum_windows() const = 0;
  // Every descendant of `parent`, depth first.
  virtual std::vector<Hwnd> enum_child_windows(Hwnd parent) const = 0;
  // EnumThreadWindows: the top-level windows of the thread, front to back.
  virtual std::vector<Hwnd> enum_thread_windows(std::uint32_t thread_id) const = 0;
  // The next window after `child_after` among the children of `parent` (0: the top-level
  // windows; kHwndMessage: the message-only ones) whose class (compared ignoring case) and title
  // match where given; 0 for none.
  virtual Hwnd find_window_ex(Hwnd parent, Hwnd child_after, std::optional<std::string_view> class_name,
                              std::optional<std::string_view> title) const = 0;

  // Placement and appearance. show_window answers whether the window was visible before.
  virtual bool show_window(Hwnd window, int command) = 0;
  virtual bool is_window_visible(Hwnd window) const = 0;
  // IsHungAppWindow: the window's thread has not looked at its messages for a while; false for
  // a handle that is no window.
  virtual bool is_hung_app_window(Hwnd window) const = 0;
  virtual std::expected<void, std::uint32_t> set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x,
                                                            std::int32_t y, std::int32_t cx, std::int32_t cy,
                                                            std::uint32_t flags) = 0;
  virtual std::expected<Rect, std::uint32_t> get_window_rect(Hwnd window) const = 0;
  virtual std::expected<Rect, std::uint32_t> get_client_rect(Hwnd window) const = 0;
  virtual std::expected<Point, std::uint32_t> client_to_screen(Hwnd window, Point point) const = 0;
  // The window's DPI: its monitor's for a per-monitor-aware window, 96 for an unaware one; 0 for
  // a handle that is no window.
  virtual std::uint32_t get_dpi_for_window(Hwnd window) const = 0;
  // Which attributes a window takes depends on the system's build (see the simulation's
  // `set_window_manager_build`).
  virtual std::int32_t dwm_set_window_attribute(Hwnd window, std::uint32_t attribute, std::uint32_t value) = 0;
  virtual std::expected<std::uint32_t, std::int32_t> dwm_get_window_attribute(Hwnd window,
                                                                             std::uint32_t attribute) const = 0;
  // Window regions (HRGN; 0 is none). A region given to a window belongs to it from then on.
  virtual std::uint64_t create_round_rect_rgn(std::int32_t left, std::int32_t top, std::int32_t right,
                                              std::int32_t bottom, std::int32_t ellipse_width,
                                              std::int32_t ellipse_height) = 0;
  // Region 0 removes the window's region. False when the call fails.
  virtual bool set_window_rgn(Hwnd window, std::uint64_t region, bool redraw) = 0;
  virtual bool delete_object(std::uint64_t object) = 0;
  // SystemParametersInfoW for a value the system answers as a number (SPI_GET...).
  virtual std::expected<std::uint32_t, std::uint32_t> system_parameters_info(std::uint32_t action) const = 0;
  // GetSystemMetrics: 0 for an index the system does not answer.
  virtual std::int32_t get_system_metrics(int index) const = 0;
  // GetSystemMetricsForDpi: a size metric at a DPI; 0 for an index the system does not answer.
  virtual std::int32_t get_system_metrics_for_dpi(int index, std::uint32_t dpi) const = 0;
  // SetThreadDpiAwarenessContext for the calling thread: answers the previous context, 0 for a
  // context the system does not know (and then changes nothing).
  virtual std::int64_t set_thread_dpi_awareness_context(std::int64_t context) = 0;
  // WindowFromPoint: the frontmost visible top-level window at the point (one that lets the mouse
  // through is skipped), 0 for none.
  virtual Hwnd window_from_point(Point point) const = 0;
  virtual std::expected<void, std::uint32_t> set_layered_window_attributes(Hwnd window, std::uint32_t colour_key,
                                                                           std::uint8_t alpha,
                                                                           std::uint32_t flags) = 0;
  // GetLayeredWindowAttributes: what SetLayeredWindowAttributes last set; fails for a window
  // that is not layered or was never given attributes (one drawn with UpdateLayeredWindow).
  virtual std::expected<LayeredAttributes, std::uint32_t> get_layered_window_attributes(Hwnd window) const = 0;
  // DwmGetWindowAttribute with DWMWA_EXTENDED_FRAME_BOUNDS: the visible frame, without the
  // invisible resize borders.
  virtual std::expected<Rect, std::int32_t> dwm_get_extended_frame_bounds(Hwnd window) const = 0;
  // CreateRectRgn, and CombineRgn into the existing region `dest` (RGN_DIFF: `source1` without
  // `source2`); CombineRgn answers the kind of region left, or kRegionError.
  virtual std::uint64_t create_rect_rgn(std::int32_t left, std::int32_t top, std::int32_t right,
                                        std::int32_t bottom) = 0;
  virtual int combine_rgn(std::uint64_t dest, std::uint64_t source1, std::uint64_t source2, int mode) = 0;
  // SetWindowDisplayAffinity: whether screen capture sees the window (WDA_NONE, or
  // WDA_EXCLUDEFROMCAPTURE from build 19041 on).
  virtual std::expected<void, std::uint32_t> set_window_display_affinity(Hwnd window, std::uint32_t affinity) = 0;

  // Foreground and focus. The system refuses the foreground to a process unless it owns the
  // foreground window, received the last input, or its thread is attached to the foreground
  // thread's input; a refusal answers false and changes nothing.
  // GetShellWindow: the desktop window of the running shell, 0 while no shell runs.
  virtual Hwnd get_shell_window() const = 0;
  virtual Hwnd get_foreground_window() const = 0;
  virtual bool set_foreground_window(Hwnd window) = 0;
  virtual std::expected<void, std::uint32_t> bring_window_to_top(Hwnd window) = 0;
  // The focus window of the calling thread's input (0 for none).
  virtual Hwnd get_focus() const = 0;
  // Only for windows of the calling thread or of a thread attached to it; answers the previous focus.
  virtual std::expected<Hwnd, std::uint32_t> set_focus(Hwnd window) = 0;
  // None for a thread the system does not know.
  virtual std::optional<GuiThreadInfo> get_gui_thread_info(std::uint32_t thread_id) const = 0;
  virtual bool attach_thread_input(std::uint32_t attach_from, std::uint32_t attach_to, bool attach) = 0;

  // Message queues. A thread gets its queue with its first window or its first look at the
  // queue; a thread without one cannot be posted to. Posting never waits; a queue holds at most
  // 10000 posted messages. Sending waits until the owning thread has handled the message.
  virtual std::expected<void, std::uint32_t> post_message(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                                          std::int64_t lparam) = 0;
  virtual std::expected<void, std::uint32_t> post_thread_message(std::uint32_t thread_id, std::uint32_t message,
                                                                 std::uint64_t wparam, std::int64_t lparam) = 0;
  virtual std::int64_t send_message(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                    std::int64_t lparam) = 0;
  // SendMessageTimeoutW: the answer, or ERROR_TIMEOUT when the window did not answer within
  // `timeout_ms` or, with SMTO_ABORTIFHUNG, is hung (then at once); ERROR_INVALID_WINDOW_HANDLE
  // for a window that is gone.
  virtual std::expected<std::int64_t, std::uint32_t> send_message_timeout(Hwnd window, std::uint32_t message,
                                                                          std::uint64_t wparam, std::int64_t lparam,
                                                                          std::uint32_t flags,
                                                                          std::uint32_t timeout_ms) = 0;
  // Waits for the next message of the calling thread (`filter` 0: any window and the thread's own
  // messages; first and last 0: any message). Answers 1, 0 for WM_QUIT, -1 for an invalid filter.
  // Sent messages are handled inside, before anything is returned; then posted messages in
  // order, then the quit request, then due timers.
  virtual int get_message(Msg& msg, Hwnd filter, std::uint32_t first, std::uint32_t last) = 0;
  virtual bool peek_message(Msg& msg, Hwnd filter, std::uint32_t first, std::uint32_t last,
                            std::uint32_t remove) = 0;
  // Key messages become character messages once keyboard layouts exist; answers whether it made one.
  virtual bool translate_message(const Msg& msg) = 0;
  // Calls the procedure of the message's window; 0 without running anything for a thread
  // message; an error for a window that is gone or belongs to another thread.
  virtual std::expected<std::int64_t, std::uint32_t> dispatch_message(const Msg& msg) = 0;
  virtual void post_quit_message(int exit_code) = 0;
  // The time of the message the calling thread took last.
  virtual std::uint32_t get_message_time() const = 0;
  virtual std::uint32_t get_tick_count() const = 0;

  // Timers of the calling thread's windows. A due timer yields one WM_TIMER (wparam the id) when
  // the queue has nothing else; missed periods do not pile up. Setting an existing id restarts it.
  virtual std::expected<void, std::uint32_t> set_timer(Hwnd window, std::uint64_t id, std::uint32_t elapse_ms) = 0;
  virtual std::expected<void, std::uint32_t> kill_timer(Hwnd window, std::uint64_t id) = 0;

  // The window's system menu (GetSystemMenu): Restore, Move, Size, Minimize, Maximize and Close,
  // each enabled until the program greys it; 0 for a handle that is no window.
  virtual std::uint64_t get_system_menu(Hwnd window) = 0;
  // EnableMenuItem by command: the entry's previous state (kMfEnabled or kMfGrayed), -1 when the
  // menu has no such entry.
  virtual int enable_menu_item(std::uint64_t menu, std::uint32_t command, std::uint32_t flags) = 0;
  // TrackPopupMenu with kTpmReturnCmd: shows the menu at the point, owned by `owner`, until the
  // user chooses; the chosen command, 0 when none (or the menu could not be shown).
  virtual std::uint32_t track_popup_menu(std::uint64_t menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                                         Hwnd owner) = 0;
};

}  // namespace qm::os
