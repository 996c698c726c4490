#pragma once

#include <expected>
#include <memory>
#include <string>

namespace qm::os {

class Desktop;

// The accessibility half of the X11 driver: one thread owns the connection to the accessibility
// bus and follows the focus of the X11 programs the driver carries. The focused accessible's
// window is mirrored into the desktop's automation, as that window's element tree with the focus
// on it, so the desktop's automation callers read X11 programs as they read any other; text and
// caret changes of the focused accessible follow. A bus that goes away stops this half only.
class X11Accessibility {
 public:
  // Fails when no accessibility bus answers, and on any start after the first in a process (the
  // accessibility library does not start again once shut down).
  static std::expected<std::unique_ptr<X11Accessibility>, std::string> start(Desktop& desktop);
  ~X11Accessibility();
  X11Accessibility(const X11Accessibility&) = delete;
  X11Accessibility& operator=(const X11Accessibility&) = delete;

  bool running() const;

  struct State;

 private:
  explicit X11Accessibility(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm::os
