#include "core/placement/dragged_window.h"

#include <algorithm>
#include <limits>

namespace qm::core {

namespace {

// How far a point lies outside [start, end) on one axis; 0 inside.
std::uint64_t axis_distance(std::int64_t start, std::int64_t end, std::int64_t at) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>({start - at, at + 1 - end, 0}));
}

// Squares of distances up to 2^33 exceed 64 bits only in their sum: that sum saturates.
std::uint64_t squared_distance(const ScreenRect& bounds, std::int64_t x, std::int64_t y) {
  const std::uint64_t dx = axis_distance(bounds.x, right_of(bounds), x);
  const std::uint64_t dy = axis_distance(bounds.y, bottom_of(bounds), y);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t sx = dx > 0xFFFFFFFFu ? kMax : dx * dx;
  const std::uint64_t sy = dy > 0xFFFFFFFFu ? kMax : dy * dy;
  return sx > kMax - sy ? kMax : sx + sy;
}

bool bounds_contain(const ScreenRect& r, std::int64_t x, std::int64_t y) {
  return r.x <= x && x < right_of(r) && r.y <= y && y < bottom_of(r);
}

const MonitorArea& monitor_under(std::span<const MonitorArea> monitors, std::int64_t x, std::int64_t y) {
  for (const MonitorArea& m : monitors)
    if (bounds_contain(m.bounds, x, y)) return m;
  if (monitors.size() == 1) return monitors.front();
  const MonitorArea* nearest = &monitors.front();
  std::uint64_t best = squared_distance(nearest->bounds, x, y);
  for (const MonitorArea& m : monitors.subspan(1)) {
    const std::uint64_t d = squared_distance(m.bounds, x, y);
    if (d < best) best = d, nearest = &m;
  }
  return *nearest;
}

// The new far edge (right or bottom) and then the new near edge (left or top) of one axis.
struct Span64 {
  std::int64_t start, end;
};

Span64 move_far(Span64 s, std::int64_t delta, std::int64_t minimum, std::int64_t maximum, std::int64_t area_end) {
  s.end = std::max(s.start + minimum, std::min({area_end, s.start + maximum, s.end + delta}));
  return s;
}

Span64 move_near(Span64 s, std::int64_t delta, std::int64_t minimum, std::int64_t maximum, std::int64_t area_start) {
  s.start = std::min(s.end - minimum, std::max({area_start, s.start + delta, s.end - maximum}));
  return s;
}

}  // namespace

std::optional<ScreenRect> place_dragged_window(std::span<const MonitorArea> monitors, std::int32_t pointer_x,
                                               std::int32_t pointer_y, GrabPoint grab, std::int32_t width,
                                               std::int32_t height, const FrameInsets& insets) {
  if (monitors.empty()) return std::nullopt;
  const ScreenRect& work = monitor_under(monitors, pointer_x, pointer_y).work_area;
  std::int64_t x = std::int64_t{pointer_x} - round_length(grab.x * width);
  std::int64_t y = std::int64_t{pointer_y} - round_length(grab.y * height);
  x = std::min(x, right_of(work) + insets.right - width);
  y = std::min(y, bottom_of(work) + insets.bottom - height);
  x = std::max(x, std::int64_t{work.x} - insets.left);
  y = std::max(y, std::int64_t{work.y} - insets.top);
  return saturated_rect(x, y, width, height);
}

ScreenRect resize_rect_by_edges(const ScreenRect& rect, Edges edges, std::int32_t dx, std::int32_t dy,
                                const SizeLimits& limits, const ScreenRect& area) {
  Span64 h{rect.x, right_of(rect)};
  Span64 v{rect.y, bottom_of(rect)};
  if (edges.right) h = move_far(h, dx, limits.min_width, limits.max_width, right_of(area));
  if (edges.left) h = move_near(h, dx, limits.min_width, limits.max_width, area.x);
  if (edges.bottom) v = move_far(v, dy, limits.min_height, limits.max_height, bottom_of(area));
  if (edges.top) v = move_near(v, dy, limits.min_height, limits.max_height, area.y);
  return saturated_rect(h.start, v.start, h.end - h.start, v.end - v.start);
}

}  // namespace qm::core
