#pragma once

#include <cstdint>
#include <optional>

#include "core/placement/dragged_window.h"
#include "core/placement/screen_geometry.h"
#include "core/placement/tray_corner.h"

namespace qm::core {

// Where the visible card lies inside the notice window, in DIP.
struct NoticeCardRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const NoticeCardRect&, const NoticeCardRect&) = default;
};
using NoticeCardFunction = NoticeCardRect (*)(Corner corner, double window_width_dip);

// A toast fills its window (140 DIP high).
NoticeCardRect toast_card_rect(Corner corner, double window_width_dip);
// A reminder card (120 DIP high) keeps 15 DIP from the window's sides and from the edge nearest
// the screen corner; the window is taller, so the bottom corners leave 33 DIP above it.
NoticeCardRect reminder_card_rect(Corner corner, double window_width_dip);

inline constexpr double kToastHeightDip = 140;
inline constexpr double kReminderWindowHeightDip = 168;

// What the notice window's place depends on besides the tray: the popup's width setting and its
// invisible frame, and the queue window while it is visible. None before start-up has finished.
struct NoticeWindowSurroundings {
  std::optional<std::uint32_t> popup_width;  // DIP; unset: 400
  FrameInsets popup_insets;
  std::optional<ScreenRect> queue_window;
};

// The notice window's rectangle (px), its width in DIP and the screen corner it belongs to.
struct NoticeWindowPlace {
  ScreenRect rect;
  std::uint32_t width_dip = 0;
  Corner corner = Corner::kBottomRight;
  friend bool operator==(const NoticeWindowPlace&, const NoticeWindowPlace&) = default;
};

// The notice window `height_dip` high in the tray's corner of its work area, as wide as the
// popup's width allows, the popup's frame and an 8-DIP gap away from the edges, and moved by the
// smallest shift that clears the queue window when its card would cover it.
NoticeWindowPlace notice_window_place(const TrayAnchor& anchor, const std::optional<NoticeWindowSurroundings>& around,
                                      double height_dip, NoticeCardFunction card);

// The field pick's bar: 608 x 96 DIP, centred at the top of the work area (never left of it).
inline constexpr std::uint32_t kPickBarWidthDip = 608;
ScreenRect pick_bar_area(const MonitorContext& monitor);

}  // namespace qm::core
