#include "tests/support/window_shot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace qm::testing {

namespace {

struct ErrorHandlerSwap {
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  ~ErrorHandlerSwap() { XSetErrorHandler(previous); }
};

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
  // A failed request (a window gone meanwhile) answers nothing rather than ending the test
  // process, as Xlib's own handler would.
  const ErrorHandlerSwap quiet;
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

  // What the screen shows where the window is (the root is always drawable, a window that moves
  // or goes meanwhile is not), cut to the screen.
  const int screen_width = DisplayWidth(display.get(), DefaultScreen(display.get()));
  const int screen_height = DisplayHeight(display.get(), DefaultScreen(display.get()));
  const int left = std::max(0, best_attributes.x);
  const int top = std::max(0, best_attributes.y);
  const int width = std::min(best_attributes.x + best_attributes.width, screen_width) - left;
  const int height = std::min(best_attributes.y + best_attributes.height, screen_height) - top;
  if (width <= 0 || height <= 0) return std::nullopt;
  XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  XSync(display.get(), False);
  if (image == nullptr) return std::nullopt;
  WindowShot shot;
  shot.title = window_title(display.get(), best);
  shot.width = width;
  shot.height = height;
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
