#include "app/configuration/product_mark.h"

#include <algorithm>
#include <cmath>

namespace qm::app {

namespace {

// The drawing's view box is 1024 units square.
constexpr double kViewBox = 1024;
// The mask's group is scaled by this factor about the centre.
constexpr double kGroupScale = 1.2;
// Samples per pixel side when measuring how much of a pixel the mark covers.
constexpr int kSamples = 4;

struct RoundedRect {
  double x, y, width, height, radius;

  bool contains(double px, double py) const {
    if (px < x || py < y || px > x + width || py > y + height) return false;
    const double dx = std::max({x + radius - px, 0.0, px - (x + width - radius)});
    const double dy = std::max({y + radius - py, 0.0, py - (y + height - radius)});
    return dx * dx + dy * dy <= radius * radius;
  }
};

constexpr RoundedRect kBoard{232, 196, 560, 700, 92};
constexpr RoundedRect kGap{358, 84, 308, 248, 108};
constexpr RoundedRect kClip{402, 128, 220, 160, 64};

// The mask in view-box units: the board less the gap around the clip, plus the clip.
bool in_mark(double x, double y) {
  const double gx = (x - kViewBox / 2) / kGroupScale + kViewBox / 2;
  const double gy = (y - kViewBox / 2) / kGroupScale + kViewBox / 2;
  if (kClip.contains(gx, gy)) return true;
  return kBoard.contains(gx, gy) && !kGap.contains(gx, gy);
}

struct Rgb {
  double r, g, b;
};
constexpr Rgb kFrom{0x78, 0xA8, 0xFF};
constexpr Rgb kTo{0x1F, 0x5F, 0xE0};

// The gradient runs from (0.15, 0) to (0.85, 1) of the box; `u`, `v` are box fractions.
Rgb gradient(double u, double v) {
  constexpr double x0 = 0.15, y0 = 0.0, dx = 0.7, dy = 1.0;
  const double t = std::clamp(((u - x0) * dx + (v - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return {kFrom.r + (kTo.r - kFrom.r) * t, kFrom.g + (kTo.g - kFrom.g) * t, kFrom.b + (kTo.b - kFrom.b) * t};
}

std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

}  // namespace

Bytes render_product_mark(int size) {
  Bytes out(static_cast<std::size_t>(size) * size * 4);
  const double unit = kViewBox / size;
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          covered += in_mark((col + (sx + 0.5) / kSamples) * unit, (row + (sy + 0.5) / kSamples) * unit);
      const Rgb c = gradient((col + 0.5) / size, (row + 0.5) / size);
      std::uint8_t* px = &out[(static_cast<std::size_t>(row) * size + col) * 4];
      px[0] = channel(c.r);
      px[1] = channel(c.g);
      px[2] = channel(c.b);
      px[3] = channel(255.0 * covered / (kSamples * kSamples));
    }
  }
  return out;
}

}  // namespace qm::app
