#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/hex_colour.h"

namespace qm::app {

// The window labels the appearance themes, in the order every pass takes them.
inline constexpr std::string_view kPopupWindow = "popup";
inline constexpr std::string_view kSettingsWindow = "settings";
inline constexpr std::string_view kNoticeWindow = "notice";
inline constexpr std::string_view kQueueWindow = "queue";
inline constexpr std::string_view kThemedWindows[] = {kPopupWindow, kSettingsWindow, kNoticeWindow, kQueueWindow};

// The product mark's gradient in an accent: top colour, bottom colour.
struct IconColours {
  Rgb top;
  Rgb bottom;
  bool operator==(const IconColours&) const = default;
};

using NativeResult = std::expected<void, std::string>;

// The program's windows as the appearance sees them: whether the program has a window of a
// label, its native handle (none while it has none), and whether it has the focus (a question
// that fails counts as no).
struct AppearanceWindows {
  std::function<bool(std::string_view label)> exists;
  std::function<std::optional<std::uint64_t>(std::string_view label)> handle;
  std::function<bool(std::string_view label)> focused;
};

// The window manager's calls on one native window; errors are their display texts. A handle
// that is no window answers "{handle:#x} is not a window".
struct WindowNatives {
  std::function<bool(std::uint64_t window)> is_window;
  // DwmSetWindowAttribute with a 32-bit value.
  std::function<NativeResult(std::uint64_t window, std::uint32_t attribute, std::uint32_t value)> set_attribute;
  // DWMWA_BORDER_COLOR.
  std::function<NativeResult(std::uint64_t window, std::uint32_t colour)> set_border_colour;
  // The window's small and big icons for its DPI: the mark in the colours, or the program's own
  // icon without them.
  std::function<NativeResult(std::optional<std::uint64_t> window, std::optional<IconColours> colours)> set_window_icons;
};

// What the window events hand to the windows that own the rest of their handling; an unset one
// does nothing.
struct WindowEventOwners {
  std::function<void()> post_queue_window_refresh;
  std::function<void(std::uint64_t queue_window)> clip_queue_window_to_card;
  std::function<void()> reset_queue_placement;  // the two remembered queue-window states to unset
  std::function<void()> hide_popup;
  std::function<bool()> queue_placing;
  std::function<void()> raise_popup_over_queue;
  std::function<void(bool focused)> popup_focus_lost;
  std::function<void()> hide_main_window;  // hides it and sends "main:visible"
  std::function<void(std::optional<IconColours>)> show_tray_icon;
};

// A running watch of Windows' accent colour; dropping it stops the watch.
using AccentWatch = std::shared_ptr<void>;

// The appearance subsystem's record: how it reaches the program's windows, the window manager
// and the event loop. Start-up wires it; tests give their own.
struct AppearanceRecord {
  static constexpr std::string_view kStateName = "the appearance";

  AppearanceWindows windows;
  WindowNatives natives;
  WindowEventOwners owners;
  // False when the shell's windows cannot show a system backdrop (the toolkit has none): the
  // window effects then take the road of a build without backdrops.
  bool system_backdrops = true;
  // Runs the job on the event-loop thread soon; false when it cannot be posted.
  std::function<bool(std::function<void()>)> post;
  // Starts watching HKCU "Software\Microsoft\Windows\DWM", calling back on the watcher's thread.
  std::function<std::expected<AccentWatch, std::string>(std::function<void()> on_change)> watch_accent;
};

// The accent watch's slot: while a watch is stored it runs, up to the end of the process.
struct ThemeWatch {
  static constexpr std::string_view kStateName = "the theme watch";

  std::mutex mutex;
  AccentWatch watch;
};

}  // namespace qm::app
