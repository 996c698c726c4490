#pragma once

// The pairing code a person types on the other computer: six decimal digits, every code equally
// likely.

#include <cstdint>
#include <functional>
#include <string>

namespace qm::sync_lan {

// From 32-bit draws: a draw of 4294000000 or more is drawn again (so that the remainder by one
// million is even), then the remainder in six digits, leading zeros kept.
std::string six_digit_code(const std::function<std::uint32_t()>& draw);
// The same from the system's random source.
std::string new_six_digit_code();

}  // namespace qm::sync_lan
