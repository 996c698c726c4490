#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::os {
class Processes;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// Facts about other programs' windows. Every failure gives the neutral answer: empty text,
// false, or true for the elevation test. Any thread may ask.
class WindowFacts {
 public:
  WindowFacts(const os::Windows& windows, os::Processes& processes) : windows_(windows), processes_(processes) {}

  std::string window_title(std::uint64_t window) const;
  // The taskbar (primary or secondary) or the desktop.
  bool is_taskbar_or_desktop_window(std::uint64_t window) const;
  // The taskbar (primary or secondary) or a Chromium browser's window.
  bool is_shell_or_browser_window(std::uint64_t window) const;
  // The taskbar, the desktop, or a window showing a shell folder view.
  bool is_shell_or_folder_window(std::uint64_t window) const;
  // High integrity or above, or unknown: a window that vanished counts as elevated.
  bool window_process_elevated(std::uint64_t window) const;
  // The window belongs to this process: a window whose process id is not 0 and is this one's.
  bool window_of_own_process(std::uint64_t window) const;
  // Its process runs at a higher integrity level than this one, both levels read.
  bool window_process_above_own(std::uint64_t window) const;
  // "foreground={:#x} [{}], focus={:#x} [{}]", for log lines.
  std::string foreground_and_focus() const;

 private:
  const os::Windows& windows_;
  os::Processes& processes_;
};

// The same handle when its class is an Explorer folder window's or the desktop's.
std::optional<std::uint64_t> explorer_window(const os::Windows& windows, std::optional<std::uint64_t> window);

}  // namespace qm::platform
