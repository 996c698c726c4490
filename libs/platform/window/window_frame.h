#pragma once

#include <cstdint>
#include <expected>

#include "base/platform_error.h"

namespace qm::os {
class Windows;
class Monitors;
}  // namespace qm::os

namespace qm::platform {

// The title bar's operations on one of the program's top-level windows: minimise, maximise and
// restore, the system menu, and placing a window without touching its z-order. Each checks the
// handle first ("{:#x} is not a window"). They run on the thread that owns the windows.
class WindowFrame {
 public:
  WindowFrame(os::Windows& windows, const os::Monitors& monitors) : windows_(windows), monitors_(monitors) {}

  std::expected<void, PlatformError> minimize(std::uint64_t window);
  // IsZoomed.
  std::expected<bool, PlatformError> maximized(std::uint64_t window) const;
  std::expected<void, PlatformError> maximize(std::uint64_t window);
  // From maximised or minimised back to its normal place (ShowWindow SW_RESTORE).
  std::expected<void, PlatformError> restore(std::uint64_t window);
  // Moves the window's top-left corner, keeping its size, z-order and activation.
  std::expected<void, PlatformError> move_to(std::uint64_t window, std::int32_t x, std::int32_t y);

  // The system menu at the pointer: Restore only while maximised, Move while not, Size and
  // Maximize only with a sizing frame and not maximised, Minimize and Close always; the chosen
  // entry goes to the window as WM_SYSCOMMAND. False when no menu was shown or nothing chosen.
  bool show_system_menu(std::uint64_t window);

  // GetForegroundWindow; 0 when none.
  std::uint64_t foreground_window() const;

 private:
  std::expected<void, PlatformError> check(std::uint64_t window) const;

  os::Windows& windows_;
  const os::Monitors& monitors_;
};

}  // namespace qm::platform
