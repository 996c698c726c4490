#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/platform_error.h"
#include "platform/autostart/xdg_autostart.h"

namespace qm::os {
class Processes;
class Registry;
}  // namespace qm::os

namespace qm::platform {

inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kStartupApprovedKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr const char* kAutostartValueName = "Quillmere";

// Starting at sign-in through the current user's Run value, and the on/off switch Task Manager
// keeps beside it. On a Linux desktop the desktop's own autostart entry follows the switch too.
class AutostartEntry {
 public:
  AutostartEntry(os::Registry& registry, os::Processes& processes,
                 std::optional<XdgAutostart> desktop_entry = std::nullopt)
      : registry_(registry), processes_(processes), desktop_entry_(std::move(desktop_entry)) {}

  // Whether the Run value starts this executable and Task Manager has not switched it off. Fails
  // only when the program's own path is unknown; registry problems read as off.
  std::expected<bool, PlatformError> autostart_state() const;
  // On: writes "\"<path>\" --minimized" and marks the entry switched on for Task Manager, then
  // the desktop's entry; stops at the first failure. Off: removes both values and the desktop's
  // entry, each tried whatever the others did; the first failure is the error.
  std::expected<void, PlatformError> autostart_set(bool on) const;
  // The Run value exists and Task Manager shows it switched off.
  bool autostart_blocked_by_user() const;
  // The Linux desktop's entry the switch writes too, when there is one.
  const std::optional<XdgAutostart>& desktop_entry() const { return desktop_entry_; }

 private:
  os::Registry& registry_;
  os::Processes& processes_;
  std::optional<XdgAutostart> desktop_entry_;
};

// The running program's full path, or "the path of the running executable is unknown: {}".
std::expected<std::string, PlatformError> current_exe_text(os::Processes& processes);

// The program part of a command line: inside the leading quotes (to the end when unclosed), else
// up to the first space.
std::string command_program_part(std::string_view command);

}  // namespace qm::platform
