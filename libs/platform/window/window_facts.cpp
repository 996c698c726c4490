#include "platform/window/window_facts.h"

#include <array>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "os/processes.h"
#include "os/windows.h"
#include "platform/browser_window/render_widgets.h"
#include "platform/foreground/process_integrity.h"

namespace qm::platform {

namespace {

constexpr std::array<std::string_view, 4> kTaskbarAndDesktopClasses = {"Shell_TrayWnd", "Shell_SecondaryTrayWnd",
                                                                       "Progman", "WorkerW"};
constexpr std::array<std::string_view, 4> kExplorerClasses = {"CabinetWClass", "ExploreWClass", "Progman", "WorkerW"};
constexpr std::string_view kFolderViewClass = "SHELLDLL_DefView";
constexpr std::array<std::string_view, 3> kShellAndBrowserClasses = {"Shell_TrayWnd", "Shell_SecondaryTrayWnd",
                                                                     "Chrome_WidgetWin_1"};

bool class_in(std::string_view name, const auto& classes) {
  for (std::string_view c : classes)
    if (name == c) return true;
  return false;
}

}  // namespace

std::string WindowFacts::window_title(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window)) return {};
  auto title = windows_.get_window_text(window);
  if (!title) return {};
  return title->substr(0, title->find('\0'));
}

bool WindowFacts::is_taskbar_or_desktop_window(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window)) return false;
  return class_in(window_class_name(windows_, window), kTaskbarAndDesktopClasses);
}

bool WindowFacts::is_shell_or_browser_window(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window)) return false;
  return class_in(window_class_name(windows_, window), kShellAndBrowserClasses);
}

bool WindowFacts::is_shell_or_folder_window(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window)) return false;
  if (is_taskbar_or_desktop_window(window)) return true;
  for (os::Hwnd child : windows_.enum_child_windows(window))
    if (window_class_name(windows_, child) == kFolderViewClass) return true;
  return false;
}

bool WindowFacts::window_process_elevated(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window)) return true;
  const std::uint32_t process_id = windows_.get_window_thread_process_id(window).process_id;
  if (process_id == 0) return true;
  auto level = process_integrity_level(processes_, process_id);
  return !level || *level >= os::kIntegrityHigh;
}

bool WindowFacts::window_of_own_process(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window)) return false;
  const std::uint32_t process_id = windows_.get_window_thread_process_id(window).process_id;
  return process_id != 0 && process_id == processes_.get_current_process_id();
}

bool WindowFacts::window_process_above_own(std::uint64_t window) const {
  if (window == 0 || !windows_.is_window(window)) return false;
  const std::uint32_t process_id = windows_.get_window_thread_process_id(window).process_id;
  if (process_id == 0) return false;
  // The stand-in has no pseudo-handle: this process's level is read by opening it like any other.
  const auto own = process_integrity_level(processes_, processes_.get_current_process_id());
  const auto theirs = process_integrity_level(processes_, process_id);
  return own && theirs && *theirs > *own;
}

std::string WindowFacts::foreground_and_focus() const {
  const os::Hwnd foreground = windows_.get_foreground_window();
  const os::Hwnd focus = windows_.get_focus();
  return fmt::format("foreground={:#x} [{}], focus={:#x} [{}]", foreground, window_class_name(windows_, foreground),
                     focus, window_class_name(windows_, focus));
}

std::optional<std::uint64_t> explorer_window(const os::Windows& windows, std::optional<std::uint64_t> window) {
  if (!window || *window == 0) return std::nullopt;
  if (!class_in(window_class_name(windows, *window), kExplorerClasses)) return std::nullopt;
  return window;
}

}  // namespace qm::platform
