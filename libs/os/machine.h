#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace qm::os {

// Facts of the computer itself. Failures answer the Win32 error code the system would leave as
// the thread's last error.
class Machine {
 public:
  virtual ~Machine() = default;
  // GetComputerNameW with room for `capacity` UTF-16 units, its NUL included: the NetBIOS name,
  // or ERROR_BUFFER_OVERFLOW when it does not fit.
  virtual std::expected<std::string, std::uint32_t> get_computer_name(std::uint32_t capacity) const = 0;
  // GetSystemWindowsDirectoryW: the folder Windows is installed in ("C:\\Windows"), as the system
  // knows it; no environment variable has a say in it.
  virtual std::string get_system_windows_directory() const = 0;
};

}  // namespace qm::os
