#include "core/placement/popup_size.h"

#include <algorithm>


namespace qm::core {

namespace {

constexpr double kMinWidth = 400;
constexpr double kMinHeight = 220;
constexpr double kDefaultMaxHeight = 530;
constexpr double kLargestLimit = 4294967295.0;

double to_dip(std::int32_t pixels, std::uint32_t dpi) {
  return static_cast<double>(pixels) * kUnscaledDpi / (dpi == 0 ? kUnscaledDpi : dpi);
}

}  // namespace

DipSize popup_size_on_monitor(std::optional<std::uint32_t> popup_width, std::optional<std::uint32_t> popup_height,
                              const ScreenRect& work_area, std::uint32_t dpi) {
  const double w = to_dip(work_area.width, dpi);
  const double h = to_dip(work_area.height, dpi);
  const double width =
      popup_width ? std::min(std::max(w * 0.5, kMinWidth), std::max(kMinWidth, double(*popup_width))) : kMinWidth;
  const double height = popup_height
                            ? std::min(std::max(h - 16, kMinHeight), std::max(kMinHeight, double(*popup_height)))
                            : std::min(std::max(h - 100, kMinHeight), kDefaultMaxHeight);
  return {width, height};
}

DipSize popup_size_limits(const ScreenRect& work_area, std::uint32_t dpi) {
  const double w = to_dip(work_area.width, dpi);
  const double h = to_dip(work_area.height, dpi);
  return {std::min(std::max(kMinWidth, w / 2), kLargestLimit), std::min(std::max(kMinHeight, h - 16), kLargestLimit)};
}

ScreenRect place_at_custom_position(const MonitorContext& context, std::int32_t dip_x, std::int32_t dip_y,
                                    std::int32_t width, std::int32_t height, const FrameInsets& borders) {
  const ScreenRect& a = context.work_area;
  // The lower edge wins when the window is larger than the room: its top left stays on screen.
  auto keep = [](std::int64_t value, std::int64_t lower, std::int64_t upper) {
    return std::max(std::min(value, upper), lower);
  };
  const std::int64_t x = keep(std::int64_t{a.x} + scale_dip64(dip_x, context.dpi), std::int64_t{a.x} - borders.left,
                              right_of(a) + borders.right - width);
  const std::int64_t y = keep(std::int64_t{a.y} + scale_dip64(dip_y, context.dpi), std::int64_t{a.y} - borders.top,
                              bottom_of(a) + borders.bottom - height);
  return saturated_rect(x, y, width, height);
}

}  // namespace qm::core
