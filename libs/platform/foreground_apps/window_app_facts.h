#pragma once

#include "core/clipboard/foreground_apps.h"

namespace qm::os {
class Processes;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The program behind a window from the window's process and that process's executable. The
// display name is the executable's name until version resources are read.
class WindowAppFacts final : public qm::ForegroundApps {
 public:
  WindowAppFacts(const os::Windows& windows, os::Processes& processes) : windows_(windows), processes_(processes) {}
  std::optional<AppFacts> app_of_window(std::uint64_t window) const override;

 private:
  std::optional<std::string> image_of(std::uint32_t process_id) const;

  const os::Windows& windows_;
  os::Processes& processes_;
};

// The image file name without folder and extension: "C:\Windows\notepad.exe" gives "notepad".
std::string process_name_of_image(std::string_view image_path);

}  // namespace qm::platform
