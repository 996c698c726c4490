#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/id.h"
#include "base/store_error.h"
#include "core/store/clips/clip.h"
#include "core/store/clips/removed_clip.h"
#include "core/store/db/sql_value.h"

namespace qm {

class ClipDatabase;
class Connection;

// Deletes the clip; the deleted clip, or none when no readable row had that id.
std::expected<std::optional<Clip>, StoreError> remove_clips(ClipDatabase& store, const Id& clip_id);

// Deletes the clip and returns the undo record that restore_clip puts back; none when no readable
// row had that id. The caller keeps the clip's payload file while it holds the record.
std::expected<std::optional<RemovedClip>, StoreError> remove_clip(ClipDatabase& store, const Id& clip_id);

// remove_clip for each clip, in order, several to a transaction; a transaction that fails is
// rolled back and its clips removed one at a time, so a failure is only its own clip's.
std::vector<std::expected<std::optional<RemovedClip>, StoreError>> remove_each_clip(ClipDatabase& store,
                                                                                   std::span<const Id> clip_ids);

// Deletes every clip, or only those neither saved nor pinned; the deleted clips.
std::expected<std::vector<Clip>, StoreError> clear_history(ClipDatabase& store, bool only_unsaved);

// Building blocks shared with retention, capture and merging.

// The common shape of the deleting operations: one transaction, one "DELETE ... RETURNING {clip
// columns}, rowid", the search rows of every deleted row (or the whole search table when
// `empties_everything`), COMMIT. A failure rolls back. The readable deleted clips.
std::expected<std::vector<Clip>, StoreError> delete_returning(ClipDatabase& store, const std::string& sql,
                                                              const SqlValues& values, bool empties_everything);

// "DELETE FROM clips WHERE id = ? RETURNING rowid": the deleted row's rowid, or none. Runs on a
// connection whose caller holds the store lock.
std::expected<std::optional<std::int64_t>, StoreError> delete_clip_row(Connection& db, std::string_view id_text);

}  // namespace qm
