#pragma once

#include <cstdint>
#include <span>

namespace qm::os {

// A block the system allocated for the caller, who copies out what it needs and gives it back
// with the release call the system names for it (LocalFree, CoTaskMemFree). A handle of 0 is no
// block: the system returned no data, and there is nothing to release.
struct SystemBuffer {
  std::uint64_t handle = 0;
  std::span<std::uint8_t> bytes;
};

}  // namespace qm::os
