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
#include "core/store/library/collection_places.h"

namespace qm {

class Connection;
class ClipDatabase;

// A named, user-ordered group of clips. Putting a clip into one marks the clip saved.
struct Collection {
  std::string name;
  CollectionPlaces places;
  Id id;
  std::uint64_t clip_count = 0;
};

// Every readable collection in list order (position, then id).
std::expected<std::vector<Collection>, StoreError> list_collections(ClipDatabase& store);
// A new collection at the end of the list; none when the cleaned name is empty.
std::expected<std::optional<Collection>, StoreError> create_collection(ClipDatabase& store, std::string_view name);
std::expected<bool, StoreError> rename_collection(ClipDatabase& store, const Id& id, std::string_view name);
std::expected<bool, StoreError> delete_collection(ClipDatabase& store, const Id& id);
std::expected<bool, StoreError> set_collection_places(ClipDatabase& store, const Id& id,
                                                      const CollectionPlaces& places);
// Puts the collection in front of `before` (last when none or unknown); false for an unknown id.
std::expected<bool, StoreError> move_collection(ClipDatabase& store, const Id& id, const std::optional<Id>& before);
// Links the clips that exist and marks them saved; the number of given ids naming a clip (0 when
// the collection does not exist).
std::expected<std::int64_t, StoreError> add_clips_to_collection(ClipDatabase& store, const Id& collection_id,
                                                                std::span<const Id> clip_ids);
// Replaces the clip's collections; false when the clip does not exist.
std::expected<bool, StoreError> set_clip_collections(ClipDatabase& store, const Id& clip_id,
                                                     std::span<const Id> collection_ids);
// Save mode marks the clips saved; forget mode also drops their collections, assignments, form
// slots, pin, title, trigger and quick transform. The rows the final clip update changed.
std::expected<std::int64_t, StoreError> save_or_forget_many(ClipDatabase& store, std::span<const Id> clip_ids,
                                                            bool save);

// Links a clip to the listed collections that exist; leaves the saved mark alone. Runs on the
// caller's connection inside the caller's transaction.
std::expected<void, StoreError> link_clip_to_collections(Connection& db, std::string_view clip_id_text,
                                                         std::span<const Id> collection_ids);

}  // namespace qm
