#pragma once

#include <expected>

#include "base/id.h"
#include "base/store_error.h"

namespace qm {

class ClipDatabase;

// Moves the clip to the top of the history (created_at = now); an unknown id is no error.
std::expected<void, StoreError> touch_clip(ClipDatabase& store, const Id& clip_id);

}  // namespace qm
