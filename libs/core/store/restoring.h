#pragma once

#include <expected>
#include <optional>

#include "base/bytes.h"
#include "base/id.h"
#include "base/store_error.h"
#include "core/store/clip_kind.h"
#include "core/store/removed_clip.h"

namespace qm {

class ClipDatabase;

// The clip with this kind and content, or none.
std::expected<std::optional<Id>, StoreError> find_by_hash(ClipDatabase& store, ClipKind kind, ByteView content);

// Puts a deleted clip back from its undo record, with its collections, assignments and marks, and
// the form fields that are still free in unchanged forms. False when a clip with the same id or
// content is stored (undone twice, or copied again meanwhile).
std::expected<bool, StoreError> restore_clip(ClipDatabase& store, const RemovedClip& removed);

}  // namespace qm
