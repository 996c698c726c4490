#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "os/x11/x11_accessibility.h"

namespace qm::os {

class Desktop;

// The property (CARDINAL, two 32-bit halves, low first) by which the program's window shell names
// the desktop window each of its X windows shows.
inline constexpr const char* kDesktopWindowProperty = "_QUILLMERE_DESKTOP_WINDOW";

struct X11DriverOptions {
  // The display to connect to; empty: the one DISPLAY names.
  std::string display_name;
  // How long one conversion request (or one chunk of an incremental transfer) may take.
  std::chrono::milliseconds request_timeout{1000};
  // Runs on the driver's thread when another program's copy is noticed, before it is read.
  std::function<void()> on_owner_notice;
  // Also follow the focused fields of X11 programs over the accessibility bus (X11Accessibility);
  // without a bus the driver runs without them.
  bool accessibility = false;
};

// Carries the X11 desktop into the desktop and back: X11 programs and their windows become
// processes and windows of the desktop, the active window its foreground, another program's
// copy a copy on its clipboard; the program's own clipboard writes are served to X11 as the
// CLIPBOARD owner. One thread owns the connection. A display that goes away stops the driver.
class X11Driver {
 public:
  static std::expected<std::unique_ptr<X11Driver>, std::string> start(Desktop& desktop, X11DriverOptions options = {});
  ~X11Driver();
  X11Driver(const X11Driver&) = delete;
  X11Driver& operator=(const X11Driver&) = delete;

  // False once the connection's thread stopped (the display went away).
  bool running() const;
  // True while the accessibility half follows the focused fields of X11 programs.
  bool follows_fields() const { return accessibility_ && accessibility_->running(); }

  struct State;

 private:
  explicit X11Driver(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  std::unique_ptr<X11Accessibility> accessibility_;
};

}  // namespace qm::os
