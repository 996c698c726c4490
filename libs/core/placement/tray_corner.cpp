#include "core/placement/tray_corner.h"

#include <algorithm>

namespace qm::core {

ScreenRect narrow_by_taskbar(const ScreenRect& work, TaskbarSide side, const ScreenRect& taskbar) {
  if (!intersect_rect(work, taskbar)) return work;
  std::int64_t left = work.x, top = work.y, right = right_of(work), bottom = bottom_of(work);
  switch (side) {
    case TaskbarSide::kLeft: left = right_of(taskbar); break;
    case TaskbarSide::kTop: top = bottom_of(taskbar); break;
    case TaskbarSide::kRight: right = taskbar.x; break;
    case TaskbarSide::kBottom: bottom = taskbar.y; break;
  }
  return saturated_rect(left, top, std::max<std::int64_t>(right - left, 0), std::max<std::int64_t>(bottom - top, 0));
}

Corner corner_of_point(const ScreenRect& work, std::int32_t x, std::int32_t y) {
  const bool right = 2 * std::int64_t{x} >= 2 * std::int64_t{work.x} + work.width;
  const bool bottom = 2 * std::int64_t{y} >= 2 * std::int64_t{work.y} + work.height;
  return static_cast<Corner>((right ? 1 : 0) | (bottom ? 2 : 0));
}

}  // namespace qm::core
