#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::os {
class Com;
class SystemShell;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// Which folder an Explorer window (or the desktop) shows while its folder view has the focus.
// Initialises COM on the calling thread for its own duration; every failure gives no path.
class ExplorerFolders {
 public:
  ExplorerFolders(const os::Windows& windows, os::SystemShell& shell, os::Com& com)
      : windows_(windows), shell_(shell), com_(com) {}

  std::optional<std::string> explorer_folder_of_window(std::uint64_t window) const;

 private:
  std::optional<std::string> folder_of_tab(std::uint64_t tab) const;

  const os::Windows& windows_;
  os::SystemShell& shell_;
  os::Com& com_;
};

}  // namespace qm::platform
