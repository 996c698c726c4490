#pragma once

#include <expected>
#include <optional>

#include "base/bytes.h"
#include "base/id.h"
#include "base/store_error.h"
#include "core/store/clips/removed_clip.h"
#include "core/store/db/clip_kind.h"

namespace qm {

class ClipDatabase;

// Puts a deleted clip back from its undo record, with its collections, assignments and marks, and
// the form fields that are still free in unchanged forms. False when a clip with the same id or
// content is stored (undone twice, or copied again meanwhile).
std::expected<bool, StoreError> restore_clip(ClipDatabase& store, const RemovedClip& removed);

}  // namespace qm
