#include "core/placement/copy_card.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/placement/window_placement.h"

namespace qm::core {

namespace {

constexpr double kCardLowest = std::numeric_limits<std::int32_t>::min();
constexpr double kCardHighest = std::numeric_limits<std::int32_t>::max();

std::int32_t card_scaled(double value, double scale) {
  const double rounded = std::round(value * scale);
  if (std::isnan(rounded)) return 0;
  if (rounded <= kCardLowest) return std::numeric_limits<std::int32_t>::min();
  if (rounded >= kCardHighest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

std::int32_t card_sum(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(sum);
}

}  // namespace

ScreenRect anchor_on_screen(const ScreenRect& client, std::uint32_t dpi, const CssRect& anchor) {
  const double scale = (dpi == 0 ? 96.0 : static_cast<double>(dpi)) / 96.0;
  return {card_sum(client.x, card_scaled(anchor.x, scale)), card_sum(client.y, card_scaled(anchor.y, scale)),
          card_scaled(anchor.width, scale), card_scaled(anchor.height, scale)};
}

std::optional<ScreenRect> copy_confirmation_rect(const MonitorContext& monitor, const ScreenRect& client,
                                                 const std::optional<CssRect>& anchor) {
  if (!anchor && (client.width < 0 || client.height < 0)) return std::nullopt;
  const ScreenRect box = anchor ? anchor_on_screen(client, monitor.dpi, *anchor) : client;
  return center_notice_rect(monitor, box);
}

}  // namespace qm::core
