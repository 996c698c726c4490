#pragma once

#include <cstdint>
#include <string_view>

namespace qm::app {

// What unmasking a clip after the user's consent came to.
enum class UnmaskStatus : std::uint8_t { Unmasked, Declined, Unavailable, NotMasked };
inline constexpr std::string_view kUnmaskStatusNames[] = {"unmasked", "declined", "unavailable", "notMasked"};

}  // namespace qm::app
