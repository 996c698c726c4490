#include "core/tray/tray_area.h"

#include <cmath>
#include <limits>

namespace qm {

std::int32_t tray_pixels(double value, bool logical) {
  if (std::isnan(value)) return 0;
  if (logical) value = std::round(value);  // halves away from zero
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  if (value <= kLow) return std::numeric_limits<std::int32_t>::min();
  if (value >= kHigh) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

TrayArea tray_area_of(const std::optional<TrayIconRect>& rect) {
  if (!rect) return {};
  return TrayArea{true, tray_pixels(rect->x, rect->logical_position), tray_pixels(rect->y, rect->logical_position),
                  tray_pixels(rect->width, rect->logical_size), tray_pixels(rect->height, rect->logical_size)};
}

}  // namespace qm
