#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "base/id.h"
#include "base/store_error.h"
#include "core/assignments/stored_assignment.h"
#include "core/store/clip.h"
#include "core/store/prune_rule.h"
#include "core/store/removed_clip.h"
namespace qm {

class ClipDatabase;

class Connection;
class ContentCipher;

// The readable stored assignments of one clip with their reminder marks, in position order; an
// unreadable one is logged and left out. Runs on a connection whose caller holds the store lock.
std::expected<std::vector<MarkedAssignment>, StoreError> clip_assignments(Connection& db, const ContentCipher& cipher,
                                                                          std::string_view clip_id_text);

std::expected<void, StoreError> touch_clip(ClipDatabase& store, const Id& clip_id);

std::expected<std::optional<Clip>, StoreError> remove_clips(ClipDatabase& store, const Id& clip_id);

std::expected<std::optional<RemovedClip>, StoreError> remove_clip(ClipDatabase& store, const Id& clip_id);

std::expected<std::vector<Clip>, StoreError> clear_history(ClipDatabase& store, bool only_unsaved);

std::expected<std::vector<Clip>, StoreError> prune(ClipDatabase& store, const PruneRule& rule);

std::expected<std::uint64_t, StoreError> count_prunable(ClipDatabase& store, const PruneRule& rule);

std::expected<std::uint64_t, StoreError> count_clips(ClipDatabase& store);

std::expected<std::uint64_t, StoreError> count_without_own_rules(ClipDatabase& store);

std::expected<std::uint64_t, StoreError> reset_without_own_rules(ClipDatabase& store);

}  // namespace qm
