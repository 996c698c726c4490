#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "base/id.h"
#include "base/store_error.h"
#include "core/store/clips/clip.h"
#include "core/store/clips/edit_outcome.h"
#include "core/store/clips/masked_by.h"

namespace qm {

class ClipDatabase;

// What an edited clip held before its first edit; none for an unknown clip, one never edited, or
// an original that cannot be decrypted (logged).
std::expected<std::optional<OriginalContent>, StoreError> original_content(ClipDatabase& store, const Id& clip_id);

// Replaces a text clip's text with edited text and the masking the capture rules gave it. A clip
// that already holds the edited text is folded into the edited clip and deleted.
std::expected<EditOutcome, StoreError> merge_clip_into(ClipDatabase& store, const Id& clip_id, std::string_view text,
                                                       bool masked, const std::optional<MaskedBy>& reason,
                                                       bool without_own_rules);

}  // namespace qm
