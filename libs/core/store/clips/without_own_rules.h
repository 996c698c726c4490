#pragma once

#include <cstdint>
#include <expected>

#include "base/store_error.h"

namespace qm {

class ClipDatabase;

// The number of clips stored without the user's own privacy rules.
std::expected<std::uint64_t, StoreError> count_without_own_rules(ClipDatabase& store);

// Clears that flag everywhere; the number of rows changed.
std::expected<std::uint64_t, StoreError> reset_without_own_rules(ClipDatabase& store);

}  // namespace qm
