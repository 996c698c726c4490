#pragma once

#include <cstdint>

#include "core/placeholders/local_moment.h"

namespace qm::testing {

// The moment placeholder tests expand at: Monday 5 February 2024, 15:07:09 local time.
inline constexpr LocalDate kMonday{2024, 2, 5};
inline constexpr std::uint32_t kAfternoon = 15 * 3600 + 7 * 60 + 9;

}  // namespace qm::testing
