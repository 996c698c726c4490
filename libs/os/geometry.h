#pragma once

#include <cstdint>

namespace qm::os {

// A window handle; 0 is none. Handles are never given out twice, so a handle of a window that
// died stays invalid.
using Hwnd = std::uint64_t;

// Screen coordinates are physical pixels.
struct Point {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle as the system gives it: left and top inside, right and bottom just outside.
struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace qm::os
