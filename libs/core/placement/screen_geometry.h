#pragma once

#include <cstdint>
#include <optional>

namespace qm::core {

// A rectangle on the screen: x, y, width and height in physical pixels.
struct ScreenRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// What placing a window needs to know of one monitor.
struct MonitorContext {
  std::optional<ScreenRect> focus_rect;  // the field or caret to place next to; callers fill it in
  std::int32_t pointer_x = 0, pointer_y = 0;
  ScreenRect work_area;
  std::uint32_t dpi = 96;  // 0 counts as 96
  friend bool operator==(const MonitorContext&, const MonitorContext&) = default;
};

// A monitor's bounds and work area.
struct MonitorArea {
  ScreenRect bounds;
  ScreenRect work_area;
  friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

inline constexpr std::uint32_t kUnscaledDpi = 96;

// Placing adds lengths to coordinates, so it works in 64 bits and saturates only what it
// returns. Scaled lengths are held within +-2^40: far beyond any screen, so a longer one places
// exactly as that limit does, and sums of a few of them stay well inside 64 bits.
inline constexpr std::int64_t kLengthLimit = std::int64_t{1} << 40;

std::int32_t saturate_i32(std::int64_t value);
// round(n x DPI / 96), half away from zero, DPI 0 as 96; not a number gives 0.
std::int64_t scale_dip64(double dip, std::uint32_t dpi);
// The same, saturated to 32 bits: a length that is itself a result.
std::int32_t scale_dip(double dip, std::uint32_t dpi);
// round(x), half away from zero, within +-kLengthLimit; not a number gives 0.
std::int64_t round_length(double value);
// The same, saturated to 32 bits: a length in pixels that is itself a result.
inline std::int32_t round_px(double value) { return saturate_i32(round_length(value)); }

// x, y, width and height in 64 bits, saturated to a ScreenRect.
ScreenRect saturated_rect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// The overlap of two rectangles; none when it has no positive width or no positive height.
std::optional<ScreenRect> intersect_rect(const ScreenRect& a, const ScreenRect& b);

// The edges of a rectangle in 64 bits.
inline std::int64_t right_of(const ScreenRect& r) { return std::int64_t{r.x} + r.width; }
inline std::int64_t bottom_of(const ScreenRect& r) { return std::int64_t{r.y} + r.height; }

}  // namespace qm::core
