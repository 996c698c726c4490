#include "core/placement/main_window_place.h"

#include <algorithm>
#include <cstdint>

namespace qm::core {

namespace {

constexpr std::int64_t kMinSpan = 100;
constexpr std::int64_t kTitleBand = 40;

std::int64_t overlap(std::int64_t a, std::int64_t a_end, std::int64_t b, std::int64_t b_end) {
  return std::max<std::int64_t>(0, std::min(a_end, b_end) - std::max(a, b));
}

}  // namespace

bool title_bar_on_a_monitor(const ScreenRect& window, std::span<const MonitorArea> monitors) {
  const std::int64_t left = window.x, right = left + std::max(0, window.width);
  const std::int64_t top = window.y, band_end = top + kTitleBand;
  for (const MonitorArea& monitor : monitors) {
    const ScreenRect& m = monitor.bounds;
    const std::int64_t across = overlap(left, right, m.x, std::int64_t{m.x} + m.width);
    const std::int64_t down = overlap(top, band_end, m.y, std::int64_t{m.y} + m.height);
    if (across >= kMinSpan && down >= kTitleBand) return true;
  }
  return false;
}

ScreenRect centred_in(const ScreenRect& window, const ScreenRect& area) {
  const auto middle = [](std::int32_t start, std::int32_t room, std::int32_t size) {
    const std::int64_t at = std::int64_t{start} + (std::int64_t{room} - size) / 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(at, INT32_MIN, INT32_MAX));
  };
  return {middle(area.x, area.width, window.width), middle(area.y, area.height, window.height), window.width,
          window.height};
}

}  // namespace qm::core
