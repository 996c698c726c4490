#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/placement/screen_geometry.h"
#include "platform/field_scan/marked_fields.h"

namespace qm::platform {

// Pixels are 0xAARRGGBB with premultiplied alpha, as a top-down 32-bit bitmap holds them.
inline constexpr std::uint32_t kOverlayDim = 0x8C000000;
inline constexpr std::uint32_t kOverlayHairline = 0xA6000000;
inline constexpr std::uint32_t kOverlayPasswordAmber = 0xFFFFB900;
inline constexpr std::uint32_t kOverlayClear = 0x00000000;

// One monitor's bitmap: where the monitor sits on the screen, its DPI (0 counts as 96), and its
// pixels, `width` x `height` top-down rows.
struct OverlayCanvas {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::uint32_t dpi = 96;
  std::span<std::uint32_t> pixels;
};

// What is painted besides the fields: whether the screen is dimmed, and the ring colour of
// ordinary fields.
struct OverlayLook {
  bool dimmed = true;
  std::uint32_t ring_colour = 0;
};

// Blends an anti-aliased band `width` wide along the inside of the rounded rectangle that is
// `field` (screen coordinates) grown by `outset` + `width`, its corners rounded by `radius`.
// Only pixels near the field are touched.
void draw_field_ring(const OverlayCanvas& canvas, const core::ScreenRect& field, double outset, double width,
                     double radius, std::uint32_t colour);

// Paints the whole canvas: the dim, then each field from the last to the first (so the first
// ends on top) with its hairlines and ring, its inside cleared (a password field's kept dim and
// given a padlock), its cuts dimmed again. Gives the holes the window's region must leave open:
// the fully clear parts of the ordinary fields, in the canvas's own coordinates.
std::vector<core::ScreenRect> paint_field_overlay(const OverlayCanvas& canvas, std::span<const MarkedField> fields,
                                                  const OverlayLook& look);

}  // namespace qm::platform
