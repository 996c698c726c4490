#pragma once

#include <optional>
#include <span>

#include "core/placement/screen_geometry.h"

namespace qm::core {

// The invisible part of a window's frame on each side (pixels, each at least 0).
struct FrameInsets {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const FrameInsets&, const FrameInsets&) = default;
};

// Where the pointer holds a window: fractions of its width and height.
struct GrabPoint {
  double x = 0;
  double y = 0;
};

// A window of `width` x `height` pixels dragged by the pointer, kept on the monitor under (or
// nearest to) the pointer so that its visible frame stays within the work area. None without
// monitors.
std::optional<ScreenRect> place_dragged_window(std::span<const MonitorArea> monitors, std::int32_t pointer_x,
                                               std::int32_t pointer_y, GrabPoint grab, std::int32_t width,
                                               std::int32_t height, const FrameInsets& insets);

// The edges of a window the pointer resizes.
struct Edges {
  bool left = false, top = false, right = false, bottom = false;
};

struct SizeLimits {
  std::int32_t min_width = 0, min_height = 0;
  std::int32_t max_width = 0, max_height = 0;
};

ScreenRect resize_rect_by_edges(const ScreenRect& rect, Edges edges, std::int32_t dx, std::int32_t dy,
                                const SizeLimits& limits, const ScreenRect& area);

}  // namespace qm::core
