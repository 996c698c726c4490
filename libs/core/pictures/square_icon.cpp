#include "core/pictures/square_icon.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

struct Rect {
  double left, right, top, bottom;
};

// The mark in a design space of 1024 units.
constexpr Rect kClip = {466, 558, 192, 224};
constexpr Rect kBoard = {324, 700, 288, 804};
constexpr double kClipRadius2 = 4096;    // 64 around the clip
constexpr double kBoardRadius2 = 8464;   // 92 around the board
constexpr double kGapRadius2 = 11664;    // 108: the transparent ring around the clip
constexpr double kSampleAt[4] = {0.125, 0.375, 0.625, 0.875};

double distance2(const Rect& r, double x, double y) {
  double dx = std::max({r.left - x, 0.0, x - r.right});
  double dy = std::max({r.top - y, 0.0, y - r.bottom});
  return dx * dx + dy * dy;
}

bool covered(double x, double y) {
  if (distance2(kClip, x, y) <= kClipRadius2) return true;
  return distance2(kBoard, x, y) <= kBoardRadius2 && distance2(kClip, x, y) > kGapRadius2;
}

// A pixel coordinate in design units; the mark fills 1/1.2 of the square, centred.
double design(double p, double n) { return ((p / n) * 1024.0 - 512.0) / 1.2 + 512.0; }

std::uint32_t channel(std::uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

std::uint32_t blend(std::uint32_t a, std::uint32_t b, int shift, double t) {
  double from = channel(a, shift), to = channel(b, shift);
  return static_cast<std::uint32_t>(std::lround(from + (to - from) * t));
}

}  // namespace

std::vector<std::uint32_t> draw_square_icon(std::uint32_t n, std::uint32_t colour_a, std::uint32_t colour_b) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(n) * n);
  double size = n;
  for (std::uint32_t y = 0; y < n; ++y) {
    for (std::uint32_t x = 0; x < n; ++x) {
      int hits = 0;
      for (double fy : kSampleAt)
        for (double fx : kSampleAt) hits += covered(design(x + fx, size), design(y + fy, size)) ? 1 : 0;
      if (hits == 0) {
        pixels.push_back(0);
        continue;
      }
      auto alpha = static_cast<std::uint32_t>(std::lround(hits / 16.0 * 255.0));
      double s = ((x + 0.5) / size - 0.15) * 0.7 + (y + 0.5) / size;
      double t = std::clamp(s / 1.49, 0.0, 1.0);
      pixels.push_back(blend(colour_a, colour_b, 0, t) | blend(colour_a, colour_b, 8, t) << 8 |
                       blend(colour_a, colour_b, 16, t) << 16 | alpha << 24);
    }
  }
  return pixels;
}

}  // namespace qm
