#pragma once

#include <cstdint>
#include <optional>

namespace qm {

// The tray icon's rectangle as the tray reports it: a position and a size, each in physical
// pixels or in logical units (which may carry fractions).
struct TrayIconRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool logical_position = false;
  bool logical_size = false;
};

// Where the tray icon is on screen, in whole pixels; not valid while no rectangle is known (the
// icon sits in the overflow, or the tray cannot say).
struct TrayArea {
  bool valid = false;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const TrayArea&, const TrayArea&) = default;
};

// One reported coordinate in whole pixels: logical values are rounded (halves away from zero);
// every value is clamped to the signed 32-bit range; a value that is not a number is 0.
std::int32_t tray_pixels(double value, bool logical);

// The area for a reported rectangle; none gives an area that is not valid.
TrayArea tray_area_of(const std::optional<TrayIconRect>& rect);

}  // namespace qm
