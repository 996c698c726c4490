#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/placement/dragged_window.h"
#include "core/placement/screen_geometry.h"

namespace qm::app {

struct PopupRecord;

// The program's windows by label, as the shell names them; none when the window is missing.
std::optional<std::uint64_t> popup_hwnd(const PopupRecord& popup);
std::optional<std::uint64_t> main_window_hwnd(const PopupRecord& popup);
std::optional<std::uint64_t> queue_window_hwnd(const PopupRecord& popup);

// The popup window exists, is still a window and is visible.
bool popup_visible(const PopupRecord& popup);
// The popup window's invisible frame on each side; zeros when it is missing or unreadable.
core::FrameInsets popup_frame_insets(const PopupRecord& popup);

// The window's rectangle, less the place list's margin above and below while the queue window is
// placed; none when it cannot be read or is empty.
std::optional<core::ScreenRect> window_rect_on_monitor(const PopupRecord& popup, std::uint64_t window);
// What the queue window covers on the screen while it is visible: its target while it glides or
// fades across, none while it fades out.
std::optional<core::ScreenRect> queue_window_visible_rect(const PopupRecord& popup);

// The foreground window (none without one) and its description with the focus, for log lines.
std::optional<std::uint64_t> foreground_window(const PopupRecord& popup);
std::string foreground_and_focus(const PopupRecord& popup);

}  // namespace qm::app
