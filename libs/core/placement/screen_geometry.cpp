#include "core/placement/screen_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::core {

std::int32_t saturate_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::int64_t round_length(double value) {
  if (std::isnan(value)) return 0;
  const double limit = static_cast<double>(kLengthLimit);
  return static_cast<std::int64_t>(std::round(std::clamp(value, -limit, limit)));
}

std::int64_t scale_dip64(double dip, std::uint32_t dpi) {
  const double effective = dpi == 0 ? kUnscaledDpi : dpi;
  return round_length(dip * effective / kUnscaledDpi);
}

std::int32_t scale_dip(double dip, std::uint32_t dpi) { return saturate_i32(scale_dip64(dip, dpi)); }

ScreenRect saturated_rect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  return {saturate_i32(x), saturate_i32(y), saturate_i32(width), saturate_i32(height)};
}

std::optional<ScreenRect> intersect_rect(const ScreenRect& a, const ScreenRect& b) {
  const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
  const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
  const std::int64_t right = std::min(right_of(a), right_of(b));
  const std::int64_t bottom = std::min(bottom_of(a), bottom_of(b));
  if (right <= left || bottom <= top) return std::nullopt;
  return saturated_rect(left, top, right - left, bottom - top);
}

}  // namespace qm::core
