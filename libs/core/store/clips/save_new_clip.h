#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/id.h"
#include "base/store_error.h"
#include "core/store/clips/clip.h"
#include "core/store/clips/masked_by.h"

namespace qm {

class ClipDatabase;

// Stores a text the user wrote in the library as a saved clip at the top of the history, in the
// listed collections that exist; when a clip already holds the text, saves that one instead
// (its masking follows the rules of a repeated capture; a blank title keeps its old title). None
// when the text is blank, with nothing written.
std::expected<std::optional<Clip>, StoreError> save_new_clip(ClipDatabase& store, std::string_view text,
                                                             const std::optional<std::string>& title,
                                                             std::span<const Id> collection_ids, bool masked,
                                                             const std::optional<MaskedBy>& reason,
                                                             bool without_own_rules);

}  // namespace qm
