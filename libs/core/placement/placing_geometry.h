#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/placement/dragged_window.h"
#include "core/placement/screen_geometry.h"
#include "core/settings/app_settings.h"

namespace qm::core {

// The pure rules of positioning mode: where two windows touch, how a window steps out of the
// way of another, how a dragged queue window holds beside the popup or to the screen's edges.
// Rectangles are physical pixels and exclude a window's invisible frame.

inline constexpr double kPlacingGapDip = 6;
inline constexpr std::uint32_t kPlacingListMarginDip = 384;

// Two rectangles touch when they overlap on both axes; a shared edge is no touch.
bool rects_touch(const ScreenRect& a, const ScreenRect& b);
// Each edge moved out by `by` pixels.
ScreenRect grown_rect(const ScreenRect& r, std::int32_t by);
bool same_origin(const ScreenRect& a, const ScreenRect& b);
// A visible rectangle with a window's invisible frame around it, and a window's rectangle less
// it (sizes not below 0).
ScreenRect with_insets(const ScreenRect& r, const FrameInsets& insets);
ScreenRect without_insets(const ScreenRect& r, const FrameInsets& insets);
// round(6 x DPI / 96) pixels between the popup and the queue window.
std::int32_t placing_gap(std::uint32_t dpi);
// round(px x 96 / DPI), held within 0 and 4294967295.
std::uint32_t dip_length(double pixels, std::uint32_t dpi);

// The work area of the monitor (in list order) whose work area overlaps the rectangle most; on
// equal areas the later one. When none overlaps: `nearest`, else the rectangle itself.
ScreenRect work_area_for_rect(std::span<const MonitorArea> monitors, const ScreenRect& rect,
                              const std::optional<ScreenRect>& nearest);

// The rectangle itself when it does not touch the obstacle; else the first clear candidate of
// below, above, right and left (each kept in the area), replaced by a later clear one that lies
// strictly nearer to the start; none when all four touch.
std::optional<ScreenRect> move_out_of_the_way(const ScreenRect& rect, const ScreenRect& obstacle,
                                              const ScreenRect& area);

// How a dragged queue window holds on one axis beside the popup's span (`tie_rule` 0 for x,
// 1 for y).
PopupAxisHold axis_hold(std::int32_t start, std::int32_t size, std::int32_t span_start, std::int32_t span_size,
                        std::int32_t area_start, std::int32_t area_size, std::uint32_t dpi, int tie_rule);

// How an own-placed queue window `queue` holds to the work area `area`, beside the popup
// `popup` placed by `place`.
QueueSpotHold queue_spot_hold(const ScreenRect& queue, const ScreenRect& popup, Placement place,
                              const ScreenRect& area, std::uint32_t dpi);

// The rows the queue window shows while it is placed: `queueShown` within 1 and 5.
std::uint32_t placing_rows_shown(std::uint32_t queue_shown);
// The queue window's card height in DIP for those rows.
double placing_queue_height_dip(std::uint32_t rows_shown);

// One monitor's work-area height and DPI, for the room of the place list.
struct WorkAreaHeight {
  std::int32_t height = 0;
  std::uint32_t dpi = 96;
};
// The room above and below the card for its list of places: the smallest over the monitors of
// half the work area's height less the card's (DIP), at most 384, a multiple of 4; 384 without
// monitors.
std::uint32_t placing_list_margin(std::span<const WorkAreaHeight> monitors, std::uint32_t rows_shown);

}  // namespace qm::core
