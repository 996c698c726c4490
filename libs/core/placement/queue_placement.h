#pragma once

#include <cstdint>
#include <optional>

#include "core/placement/dragged_window.h"
#include "core/placement/screen_geometry.h"
#include "core/settings/app_settings.h"

namespace qm::core {

// The queue window's place beside the popup, on its own or in the tray corner. All rectangles
// are screen pixels; every function here is pure, the refresh gathers the monitors and windows.

inline constexpr double kQueueGapDip = 6;          // between the popup and the card
inline constexpr double kQueueTrayMarginDip = 8;   // between the card and the work area's edge
inline constexpr double kQueueMinWidthDip = 360;
inline constexpr double kQueueRowDip = 40;

// Where the queue window's place comes from, in the order it is chosen.
enum class QueuePlaceCase : std::uint8_t { OwnPlace, OwnPlacement, BesidePopup, BesideWouldBePopup, TrayCorner };

struct QueuePlaceChoice {
  bool own_place_usable = false;  // stored for the current `queuePlacement`, its monitor still there
  QueuePlacement placement = QueuePlacement::Popup;
  bool open_in_popup = false;      // the mode is OpenInPopup
  bool pinned = false;             // the mode is Pinned
  bool popup_rect = false;         // the open popup has a usable rectangle
  bool would_be_popup_rect = false;
};
QueuePlaceCase choose_queue_place_case(const QueuePlaceChoice& choice);

// The card's height in DIP for `visible_rows` rows, with the line that counts the rest.
double queue_card_height_dip(std::uint32_t visible_rows, bool more);
// The height the full card would take (`queueShown` rows), in pixels, at least 118 DIP.
std::int32_t queue_full_card_height(std::uint32_t queue_shown, std::uint32_t dpi);

// The card is as wide as `base_width` (px), never below 360 DIP, never beyond the work area.
std::int32_t queue_window_width(std::int64_t base_width, std::int32_t work_width, std::uint32_t dpi);
// The popup's would-be width on a monitor (px, less its invisible frame), the base when neither
// the popup nor a would-be popup rectangle gives one.
std::int64_t would_be_popup_width(std::int32_t work_width, std::uint32_t dpi, std::optional<std::uint32_t> popup_width,
                                  const FrameInsets& popup_insets);

// The two holds of a named place against the popup.
QueueSpotDragged holds_of_place(QueuePlace place);

// One spot against the popup's visible rectangle.
ScreenRect spot_rect(const PopupAxisHold& x_hold, const PopupAxisHold& y_hold, const ScreenRect& popup,
                     const ScreenRect& work, std::int32_t width, std::int32_t height, std::int32_t gap,
                     std::uint32_t dpi);

// Above or below the popup when there is room and the rectangle to keep clear stays clear, else
// beside it, else the place that covers least of the popup.
ScreenRect auto_beside_popup(const ScreenRect& popup, const ScreenRect& work, std::int32_t width, std::int32_t height,
                             std::int32_t gap, const std::optional<ScreenRect>& keep_clear);

// The user's spot while it fits, else the nearest alternative, else the automatic place.
ScreenRect place_beside_popup(const std::optional<QueuePopupSpot>& spot, const ScreenRect& popup,
                              const ScreenRect& work, std::int32_t width, std::int32_t height,
                              std::int32_t full_height, std::uint32_t dpi,
                              const std::optional<ScreenRect>& keep_clear);

// A place the user dragged the card to (DIP from the work area's corner), kept on the work area.
ScreenRect own_place_rect(const ScreenRect& work, std::uint32_t dpi, std::int32_t dip_x, std::int32_t dip_y,
                          std::int32_t width, std::int32_t height);
// A custom own position held to an edge or the middle of the work area.
ScreenRect own_held_rect(const ScreenRect& work, std::uint32_t dpi, const QueueSpotHold& hold, std::int32_t width,
                         std::int32_t height);

// The own-placed card on its monitor: at its custom position (held to the work area's edges when
// a hold is kept), else at its tile (the bottom-right one for a placement that is no tile) placed
// as the popup would be with its invisible frame, the frame taken off again, kept on the work area.
ScreenRect queue_own_rect(const MonitorContext& monitor, Placement placement,
                          const std::optional<CustomPopupPosition>& position, const std::optional<QueueSpotHold>& hold,
                          std::int32_t width, std::int32_t height, const FrameInsets& popup_insets);

// The tray corner of a work area, 8 DIP and the popup's invisible frame from its edges.
ScreenRect queue_tray_corner_rect(const ScreenRect& work, std::uint32_t dpi, std::int32_t width, std::int32_t height,
                                  const FrameInsets& popup_insets);

}  // namespace qm::core
