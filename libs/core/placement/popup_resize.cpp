#include "core/placement/popup_resize.h"

#include <algorithm>
#include <cmath>

#include "core/placement/popup_size.h"

namespace qm::core {

namespace {

constexpr double kResizeUnscaled = 96;
constexpr double kResizeMinWidth = 400;
constexpr double kResizeMinHeight = 220;
constexpr double kResizeMarginDip = 8;

std::int32_t resize_rounded(double value) { return static_cast<std::int32_t>(std::lround(value)); }

}  // namespace

ScreenRect popup_resized_rect(std::uint32_t width_dip, std::uint32_t height_dip, std::int32_t x, std::int32_t y,
                              const MonitorContext& monitor) {
  const double dpi = monitor.dpi == 0 ? kResizeUnscaled : monitor.dpi;
  const ScreenRect& area = monitor.work_area;
  const std::int32_t margin = resize_rounded(kResizeMarginDip * dpi / kResizeUnscaled);
  const double room_width = (area.width - 2.0 * margin) * kResizeUnscaled / dpi;
  const double room_height = (area.height - 2.0 * margin) * kResizeUnscaled / dpi;

  const double height = std::min(std::max<double>(height_dip, kResizeMinHeight), std::max(room_height, kResizeMinHeight));
  const double limit = popup_size_limits(area, monitor.dpi).width;
  const double width =
      std::min(std::max(std::min<double>(width_dip, limit), kResizeMinWidth), std::max(room_width, kResizeMinWidth));

  ScreenRect out{x, y, resize_rounded(width * dpi / kResizeUnscaled), resize_rounded(height * dpi / kResizeUnscaled)};
  out.x = std::max(std::min(out.x, area.x + area.width - margin - out.width), area.x + margin);
  out.y = std::max(std::min(out.y, area.y + area.height - margin - out.height), area.y + margin);
  return out;
}

}  // namespace qm::core
