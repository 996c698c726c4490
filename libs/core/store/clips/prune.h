#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "base/store_error.h"
#include "core/store/clips/clip.h"
#include "core/store/clips/prune_rule.h"

namespace qm {

class ClipDatabase;

// Deletes the clips the rule selects, with their search rows; the deleted clips.
std::expected<std::vector<Clip>, StoreError> prune(ClipDatabase& store, const PruneRule& rule);

// How many clips the rule selects.
std::expected<std::uint64_t, StoreError> count_prunable(ClipDatabase& store, const PruneRule& rule);

}  // namespace qm
