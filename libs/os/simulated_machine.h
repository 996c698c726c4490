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

  // The user renames the computer (takes effect at once, as the call reads it afresh).
  void set_computer_name(std::string name);
  // GetComputerNameW fails with `error` until cleared with std::nullopt.
  void set_name_failure(std::optional<std::uint32_t> error);

 private:
  mutable std::mutex mutex_;
  std::string name_;
  std::optional<std::uint32_t> failure_;
};

}  // namespace qm::os
