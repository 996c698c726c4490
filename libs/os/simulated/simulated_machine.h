#pragma once

#include <mutex>
#include <optional>

#include "os/machine.h"

namespace qm::os {

// The computer of the simulated desktop: named after this machine's host name in capitals (at
// most 15 characters, as NetBIOS names are), or "QUILLMERE-PC" when it has none.
class SimulatedMachine final : public Machine {
 public:
  SimulatedMachine();
  std::expected<std::string, std::uint32_t> get_computer_name(std::uint32_t capacity) const override;
  std::string get_system_windows_directory() const override;

  // Windows is installed elsewhere ("C:\\Windows" by default).
  void set_windows_directory(std::string folder);

  // The user renames the computer (takes effect at once, as the call reads it afresh).
  void set_computer_name(std::string name);
  // GetComputerNameW fails with `error` until cleared with std::nullopt.
  void set_name_failure(std::optional<std::uint32_t> error);

 private:
  mutable std::mutex mutex_;
  std::string name_;
  std::optional<std::uint32_t> failure_;
  std::string windows_directory_ = "C:\\Windows";
};

}  // namespace qm::os
