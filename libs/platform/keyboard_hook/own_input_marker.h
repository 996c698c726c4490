#pragma once

#include <cstdint>

namespace qm::platform {

// The extra information of every keyboard and mouse event the program synthesises ("QLM1"); the
// program's own low-level hooks let such events pass untouched.
inline constexpr std::uint64_t kOwnInputMarker = 0x514C4D31;

}  // namespace qm::platform
