#include "tests/support/pointer_clicks.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qm::testing {

bool click_at(int x, int y, unsigned int button, int count) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  const bool has_xtest = XTestQueryExtension(display, &event_base, &error_base, &major, &minor) != False;
  if (has_xtest) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    for (int i = 0; i < count; ++i) {
      XTestFakeButtonEvent(display, button, True, CurrentTime);
      XTestFakeButtonEvent(display, button, False, CurrentTime);
    }
    XSync(display, False);
  }
  XCloseDisplay(display);
  return has_xtest;
}

}  // namespace qm::testing
