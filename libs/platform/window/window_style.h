#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "base/platform_error.h"
#include "core/placement/dragged_window.h"
#include "core/placement/screen_geometry.h"

namespace qm::os {
class Windows;
}  // namespace qm::os

namespace qm::platform {

class ScreenMonitors;

// A rounded card: the rectangle relative to the window and the corner radius.
struct RoundRegion {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::int32_t radius = 0;
};

using Done = std::expected<void, PlatformError>;

// Small operations on the program's own top-level windows. Each checks the handle first and
// answers "{:#x} is not a window" for a null or stale one without calling anything else. They
// run on the thread that owns the windows; window_visible, window_rect, client_rect_on_screen and
// client_area_animation_on on any thread.
// A refusal that says the desktop composes no windows (no compositing manager): every cloak
// and effect of the compositor is refused then, not this window's alone.
bool composition_disabled(const PlatformError& error);

class WindowStyles {
 public:
  WindowStyles(os::Windows& windows, const ScreenMonitors& screen) : windows_(windows), screen_(screen) {}

  Done hide_window(std::uint64_t window);
  Done show_window_no_activate(std::uint64_t window);
  // Shows the window, taking the foreground when the system lets this program.
  Done show_window(std::uint64_t window);
  // Asks the system for the foreground; true when the window is the foreground window then.
  bool request_foreground(std::uint64_t window);
  bool is_window(std::uint64_t window) const;
  Done set_window_topmost(std::uint64_t window);
  // Moves and sizes, topmost, without activating; across monitors of different DPI it moves
  // first, so the window sizes at its new DPI.
  Done move_window_dpi(std::uint64_t window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  // SetWindowPos without touching the z-order or activating: to x, y, and to the size unless
  // `keep_size`.
  Done place_window(std::uint64_t window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                    bool keep_size);
  // The system's own move of the window with the pointer (the move loop that a press on a
  // caption starts).
  Done begin_window_move(std::uint64_t window);
  // Puts `window` right below `above` in the z-order, without moving or activating either.
  Done place_below(std::uint64_t window, std::uint64_t above);
  Done set_window_no_activate_tool(std::uint64_t window);
  Done clear_window_no_activate(std::uint64_t window);
  Done set_window_click_through(std::uint64_t window, bool on);
  Done set_round_region(std::uint64_t window, std::optional<RoundRegion> region);
  Done set_window_cloak(std::uint64_t window, bool cloaked);
  Done set_window_border_colour(std::uint64_t window, std::uint32_t colour);
  // DwmSetWindowAttribute with a 32-bit value.
  Done set_window_attribute(std::uint64_t window, std::uint32_t attribute, std::uint32_t value);
  Done disable_window_transitions(std::uint64_t window);
  Done enable_window_transitions(std::uint64_t window);
  // Whether screen capture sees the window: true lets it see it, false excludes the window.
  Done set_display_affinity(std::uint64_t window, bool captured);

  bool window_visible(std::uint64_t window) const;
  std::optional<core::ScreenRect> window_rect(std::uint64_t window) const;
  std::optional<core::FrameInsets> window_frame_insets(std::uint64_t window) const;
  // The client area: its top-left corner on the screen and its size; none when unreadable.
  std::optional<core::ScreenRect> client_rect_on_screen(std::uint64_t window) const;
  bool client_area_animation_on() const;
  // IsIconic: the window is minimised; an error for a handle that is no window.
  std::expected<bool, PlatformError> window_minimised(std::uint64_t window) const;
  // GetDpiForWindow, 96 for a handle that is no window or a window that reports 0.
  std::uint32_t window_dpi(std::uint64_t window) const;
  // The assistive tools that read the screen: the Magnifier's window ("MagUIClass") is open; the
  // system reports a screen reader (none when it cannot tell).
  bool magnifier_running() const;
  std::optional<bool> screen_reader_reported() const;

 private:
  Done check(std::uint64_t window) const;
  // Writes the extended style with `add` set and `remove` cleared; `always` writes even when
  // nothing changes.
  Done change_ex_style(std::uint64_t window, std::uint32_t add, std::uint32_t remove, bool always);
  Done dwm_set(std::uint64_t window, std::uint32_t attribute, std::uint32_t value);

  os::Windows& windows_;
  const ScreenMonitors& screen_;
};

}  // namespace qm::platform
