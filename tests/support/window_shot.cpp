#include "tests/support/window_shot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace qm::testing {

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// The colour channel of a pixel under one of the visual's masks, scaled to 8 bits.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

std::string window_title(Display* display, Window window) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return {};
  std::string title(name);
  XFree(name);
  return title;
}

}  // namespace

bool WindowShot::one_colour() const {
  for (std::size_t i = 4; i + 3 < rgba.size(); i += 4) {
    if (rgba[i] != rgba[0] || rgba[i + 1] != rgba[1] || rgba[i + 2] != rgba[2]) return false;
  }
  return true;
}

std::optional<WindowShot> shoot_largest_window() {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return std::nullopt;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count) == 0) {
    return std::nullopt;
  }
  Window best = 0;
  XWindowAttributes best_attributes{};
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display.get(), children[i], &attributes) == 0) continue;
    if (attributes.map_state != IsViewable || attributes.c_class != InputOutput) continue;
    if (best == 0 || attributes.width * attributes.height > best_attributes.width * best_attributes.height) {
      best = children[i];
      best_attributes = attributes;
    }
  }
  if (children != nullptr) XFree(children);
  if (best == 0) return std::nullopt;

  XImage* image = XGetImage(display.get(), best, 0, 0, static_cast<unsigned>(best_attributes.width),
                            static_cast<unsigned>(best_attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  WindowShot shot;
  shot.title = window_title(display.get(), best);
  shot.width = best_attributes.width;
  shot.height = best_attributes.height;
  shot.rgba.reserve(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 4);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      shot.rgba.push_back(channel(pixel, image->red_mask));
      shot.rgba.push_back(channel(pixel, image->green_mask));
      shot.rgba.push_back(channel(pixel, image->blue_mask));
      shot.rgba.push_back(255);
    }
  }
  XDestroyImage(image);
  return shot;
}

}  // namespace qm::testing
