#pragma once

#include "core/clipboard/foreground_apps.h"

namespace qm::os {
class ProcessImages;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The program behind a window from the window's process and that process's executable. The
// display name is the executable's name until version resources are read.
class WindowAppFacts final : public qm::ForegroundApps {
 public:
  WindowAppFacts(const os::Windows& windows, const os::ProcessImages& images) : windows_(windows), images_(images) {}
  std::optional<AppFacts> app_of_window(std::uint64_t window) const override;

 private:
  const os::Windows& windows_;
  const os::ProcessImages& images_;
};

// The image file name without folder and extension: "C:\Windows\notepad.exe" gives "notepad".
std::string process_name_of_image(std::string_view image_path);

}  // namespace qm::platform
