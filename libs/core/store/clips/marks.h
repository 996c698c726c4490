#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/id.h"
#include "base/store_error.h"
#include "core/transforms/transform_names.h"
namespace qm {

class ClipDatabase;

// Direct operations of the store on the marks of one clip. Pinning and the unsaved list are
// `ClipStore` operations of the store object itself.

// Cleans the title (200 characters); a blank or absent title clears it. A title marks the clip
// saved; clearing it leaves the mark. True when a row changed.
std::expected<bool, StoreError> set_title(ClipDatabase& store, const Id& clip_id,
                                          const std::optional<std::string>& title);

// Only a saved clip carries a quick transform; true when a row changed.
std::expected<bool, StoreError> set_quick_transform(ClipDatabase& store, const Id& clip_id,
                                                    std::optional<TransformId> transform);

// Stamps the store clock's time as the clip's last paste; an unknown clip is no error.
std::expected<void, StoreError> set_last_pasted(ClipDatabase& store, const Id& clip_id);

std::expected<void, StoreError> set_pinned(ClipDatabase& store, const Id& clip_id, bool pinned);

std::expected<std::vector<Id>, StoreError> unsaved_ids(ClipDatabase& store);

}  // namespace qm
