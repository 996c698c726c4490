#pragma once

#include <cstdint>
#include <span>

namespace qm {

// Fills the buffer from the operating system's cryptographically secure generator.
// Failing to obtain randomness is an invariant violation: the process cannot continue safely.
void fill_random(std::span<std::uint8_t> out);

}  // namespace qm
