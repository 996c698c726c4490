#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/id.h"
#include "base/store_error.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/clip.h"
#include "core/store/clips/clip_sources.h"
#include "core/store/clips/edit_outcome.h"
#include "core/store/clips/masked_by.h"
#include "core/store/clips/masking_candidate.h"
#include "core/store/clips/prune_rule.h"
#include "core/store/clips/removed_clip.h"
#include "core/store/clips/rich_parts.h"
#include "core/store/db/clip_kind.h"
#include "core/store/search/clip_query.h"

namespace qm {

// The store's shared interface. Every operation runs on the caller's thread, waits for the store
// lock and returns its result or a StoreError. The operations stand in the order of the store's
// operation table; one built later joins at its place in that order.
class ClipStore {
 public:
  virtual ~ClipStore() = default;

  // Brings the schema to the current version and rebuilds the search table.
  virtual std::expected<void, StoreError> migrate_and_index() = 0;
  // Whether the search table has been rebuilt on this connection.
  virtual bool store_flag() const = 0;
  // Stores a captured clip, or refreshes the clip with the same kind and content and moves it
  // to the top.
  virtual std::expected<InsertOutcome, StoreError> insert_captured(CapturedClip captured) = 0;
  // One page of clips in the query's order.
  virtual std::expected<std::vector<Clip>, StoreError> query_clips(const ClipQuery& query) = 0;
  // The clip, or none when no readable row has that id.
  virtual std::expected<std::optional<Clip>, StoreError> get_clip(const Id& clip_id) = 0;
  // The clip's RTF and HTML parts; none for an unknown clip or one with neither part.
  virtual std::expected<std::optional<RichParts>, StoreError> rich_formats(const Id& clip_id) = 0;
  // Moves the clip to the top of the history (created_at = now); an unknown id is no error.
  virtual std::expected<void, StoreError> touch_clip(const Id& clip_id) = 0;
  // Pins (which also saves) or unpins a clip; an unknown id is no error.
  virtual std::expected<void, StoreError> set_pinned(const Id& clip_id, bool pinned) = 0;
  // What an edited clip held before its first edit; none for an unknown clip, one never edited,
  // or an original that cannot be decrypted (logged).
  virtual std::expected<std::optional<OriginalContent>, StoreError> original_content(const Id& clip_id) = 0;
  // Replaces a text clip's text with edited text and the masking the capture rules gave it. A
  // clip that already holds the edited text is folded into the edited clip and deleted.
  virtual std::expected<EditOutcome, StoreError> merge_clip_into(const Id& clip_id, std::string_view text,
                                                                 bool masked, const std::optional<MaskedBy>& reason,
                                                                 bool without_own_rules) = 0;
  // Deletes the clip; the deleted clip, or none when no readable row had that id.
  virtual std::expected<std::optional<Clip>, StoreError> remove_clips(const Id& clip_id) = 0;
  // Deletes the clip and returns the undo record that restore_clip puts back; none when no
  // readable row had that id. The caller keeps the clip's payload file while it holds the record.
  virtual std::expected<std::optional<RemovedClip>, StoreError> remove_clip(const Id& clip_id) = 0;
  // Puts a deleted clip back from its undo record, with its collections, assignments and
  // marks, and the form fields that are still free in unchanged forms. False when a clip with the
  // same id or content is stored (undone twice, or copied again meanwhile).
  virtual std::expected<bool, StoreError> restore_clip(const RemovedClip& removed) = 0;
  // The clip with this kind and content, or none.
  virtual std::expected<std::optional<Id>, StoreError> find_by_hash(ClipKind kind, ByteView content) = 0;
  // Every stored payload path.
  virtual std::expected<std::vector<std::string>, StoreError> blob_paths() = 0;
  // Deletes every clip, or only those neither saved nor pinned; the deleted clips.
  virtual std::expected<std::vector<Clip>, StoreError> clear_history(bool only_unsaved) = 0;
  // Ids of the clips neither saved nor pinned.
  virtual std::expected<std::vector<Id>, StoreError> unsaved_ids() = 0;
  // Deletes the clips the rule selects; the deleted clips.
  virtual std::expected<std::vector<Clip>, StoreError> prune(const PruneRule& rule) = 0;
  // How many clips the rule selects.
  virtual std::expected<std::uint64_t, StoreError> count_prunable(const PruneRule& rule) = 0;
  // Deletes the unsaved clips beyond the `count` newest unsaved ones, pinned ones kept.
  std::expected<std::vector<Clip>, StoreError> prune_to_count(std::uint32_t count) {
    return prune(PruneRule{.keep_newest = count});
  }
  // Deletes the clips created before `before`: only unsaved, unpinned ones, or every one.
  std::expected<std::vector<Clip>, StoreError> prune_older_than(TimeMs before, bool only_unsaved) {
    return prune(only_unsaved ? PruneRule{.unsaved_before = before} : PruneRule{.all_before = before});
  }
  // The programs of the newest 500 clips, most recently seen first, at most `limit`.
  virtual std::expected<std::vector<RecentSourceApp>, StoreError> recent_source_apps(std::uint64_t limit) = 0;
  // The sources of the newest `limit` clips, newest first; rows of an unknown kind left out.
  virtual std::expected<std::vector<ClipSource>, StoreError> recent_clip_sources(std::uint64_t limit) = 0;
  // The number of clips.
  virtual std::expected<std::uint64_t, StoreError> count_clips() = 0;
  // Hands every readable text clip, in rowid order, to the visitor, under the store lock:
  // the visitor must not call the store.
  virtual std::expected<void, StoreError> clips_for_masking(const MaskingVisitor& visit) = 0;
  // Masks the listed visible text clips the user did not reveal; the number masked.
  virtual std::expected<std::uint64_t, StoreError> mask_by_rule(const std::vector<Id>& clip_ids,
                                                                const std::optional<MaskedBy>& reason) = 0;
  // The number of clips stored without the user's own privacy rules.
  virtual std::expected<std::uint64_t, StoreError> count_without_own_rules() = 0;
  // Clears that flag everywhere; the number of rows changed.
  virtual std::expected<std::uint64_t, StoreError> reset_without_own_rules() = 0;
};

}  // namespace qm
