#pragma once

#include <cstdint>
#include <optional>

#include "core/placement/dragged_window.h"
#include "core/placement/screen_geometry.h"
#include "core/placement/window_placement.h"

namespace qm::core {

// The popup's size on a monitor, in DIP, from the work area (in DIP at the monitor's DPI) and the
// sizes the settings ask for: 400 wide (up to half the work area when a width is set), and
// 530 high at most, 100 less than the work area, at least 220 (up to 16 less than the work area
// when a height is set).
DipSize popup_size_on_monitor(std::optional<std::uint32_t> popup_width, std::optional<std::uint32_t> popup_height,
                              const ScreenRect& work_area, std::uint32_t dpi);

// The largest size the settings may give the popup on that work area: half its width and 16 less
// than its height, never below 400 x 220.
DipSize popup_size_limits(const ScreenRect& work_area, std::uint32_t dpi);

// A custom position: `dip_x`, `dip_y` from the work area's corner, kept inside the work area
// widened by the window's invisible frame (`width`, `height` and the borders in pixels).
ScreenRect place_at_custom_position(const MonitorContext& context, std::int32_t dip_x, std::int32_t dip_y,
                                    std::int32_t width, std::int32_t height, const FrameInsets& borders);

}  // namespace qm::core
