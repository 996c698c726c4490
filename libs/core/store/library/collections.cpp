#include "core/store/library/collections.h"

#include <unordered_set>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_table.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/db/transaction.h"
#include "core/store/library/named_lists.h"
#include "core/store/library/numbered_placeholders.h"

namespace qm {

namespace {

constexpr std::string_view kListCollections =
    "SELECT c.id, c.name, (SELECT COUNT(*) FROM clip_collections cc WHERE cc.collection_id = c.id), c.places "
    "FROM collections c ORDER BY c.position, c.id";
constexpr std::string_view kCollectionExists = "SELECT 1 FROM collections WHERE id = ?";
constexpr std::string_view kCountClipsIn = "SELECT COUNT(*) FROM clips WHERE id IN ({})";
constexpr std::string_view kSaveClipsIn = "UPDATE clips SET saved = 1 WHERE id IN ({})";
constexpr std::string_view kLinkClipsIn =
    "INSERT OR IGNORE INTO clip_collections (clip_id, collection_id) SELECT id, ?1 FROM clips WHERE id IN ({})";
constexpr std::string_view kUnlinkClip = "DELETE FROM clip_collections WHERE clip_id = ?";
constexpr std::string_view kSaveLinkedClip =
    "UPDATE clips SET saved = 1 WHERE id = ?1 AND EXISTS (SELECT 1 FROM clip_collections cc WHERE cc.clip_id = ?1)";
constexpr std::string_view kLinkClip =
    "INSERT OR IGNORE INTO clip_collections (clip_id, collection_id) SELECT ?1, id FROM collections WHERE id = ?2";
constexpr std::string_view kForgetSteps[] = {
    "DELETE FROM clip_collections WHERE clip_id IN ({})",
    "DELETE FROM assignments WHERE clip_id IN ({})",
    "UPDATE form_fields SET clip_id = NULL WHERE clip_id IN ({})",
    "UPDATE clips SET saved = 0, pinned = 0, title = NULL, text_trigger = NULL, trigger_ignore_case = 0, "
    "quick_transform = NULL WHERE id IN ({})",
};

struct CollectionRow {
  std::string id;
  Bytes name;
  std::int64_t count = 0;
  std::optional<Bytes> places;
};

std::expected<std::vector<CollectionRow>, StoreError> collection_rows(Connection& db) {
  return query_rows(db, kListCollections, {}, [](const Statement& row) -> std::expected<CollectionRow, StoreError> {
    QM_ASSIGN_OR_RETURN(auto id, row.text(0));
    QM_ASSIGN_OR_RETURN(auto name, row.blob_bytes(1));
    QM_ASSIGN_OR_RETURN(auto count, row.integer(2));
    QM_ASSIGN_OR_RETURN(auto places, row.opt_blob_bytes(3));
    return CollectionRow{std::move(id), std::move(name), count, std::move(places)};
  });
}

SqlValues id_texts(std::span<const Id> ids) {
  SqlValues values;
  values.reserve(ids.size());
  for (const Id& id : ids) values.push_back(SqlValue::text(id_text(id)));
  return values;
}

std::string with_list(std::string_view sql, std::string_view list) { return fmt::format(fmt::runtime(sql), list); }

}  // namespace

std::expected<std::vector<Collection>, StoreError> list_collections(ClipDatabase& store) {
  std::vector<CollectionRow> rows;
  {
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(rows, collection_rows(locked.db()));
  }
  std::vector<Collection> collections;
  for (const auto& row : rows) {
    auto id = Id::parse(row.id);
    if (!id) continue;
    auto name = store.cipher().decrypt_text(row.name);
    if (!name) {
      store_log().warn("collection {}: cannot decrypt its name ({}); skipped", row.id, name.error().text());
      continue;
    }
    std::optional<ByteView> places;
    if (row.places) places = ByteView(*row.places);
    collections.push_back({std::move(*name), read_places(store.cipher(), "collection", row.id, places), *id,
                           static_cast<std::uint64_t>(std::max<std::int64_t>(row.count, 0))});
  }
  return collections;
}

std::expected<std::optional<Collection>, StoreError> create_collection(ClipDatabase& store, std::string_view name) {
  QM_ASSIGN_OR_RETURN(auto row, create_list_row(store, OrderedTable::Collections, name));
  if (!row) return std::optional<Collection>{};
  return std::optional<Collection>{Collection{std::move(row->name), {}, row->id, 0}};
}

std::expected<bool, StoreError> rename_collection(ClipDatabase& store, const Id& id, std::string_view name) {
  return rename_list_row(store, OrderedTable::Collections, id, name);
}

std::expected<bool, StoreError> delete_collection(ClipDatabase& store, const Id& id) {
  return delete_list_row(store, OrderedTable::Collections, id);
}

std::expected<bool, StoreError> set_collection_places(ClipDatabase& store, const Id& id,
                                                      const CollectionPlaces& places) {
  return set_list_row_places(store, OrderedTable::Collections, id, places);
}

std::expected<bool, StoreError> move_collection(ClipDatabase& store, const Id& id, const std::optional<Id>& before) {
  return move_list_row(store, OrderedTable::Collections, id, before);
}

std::expected<std::int64_t, StoreError> add_clips_to_collection(ClipDatabase& store, const Id& collection_id,
                                                                std::span<const Id> clip_ids) {
  if (clip_ids.empty()) return 0;
  SqlValues clips = id_texts(clip_ids);
  std::string collection = id_text(collection_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto exists, has_row(db, kCollectionExists, {SqlValue::text(collection)}));
  if (!exists) return 0;

  std::string list = numbered_placeholders(1, clips.size());
  QM_ASSIGN_OR_RETURN(auto count, run_count(db, with_list(kCountClipsIn, list), clips));
  QM_TRY(run_changes(db, with_list(kSaveClipsIn, list), clips));
  SqlValues link{SqlValue::text(collection)};
  link.insert(link.end(), clips.begin(), clips.end());
  QM_TRY(run_changes(db, with_list(kLinkClipsIn, numbered_placeholders(2, clips.size())), link));
  QM_TRY(tx.commit());
  return static_cast<std::int64_t>(count);
}

std::expected<void, StoreError> link_clip_to_collections(Connection& db, std::string_view clip_id_text,
                                                         std::span<const Id> collection_ids) {
  return run_for_each(db, cached(kLinkClip), collection_ids, [&](const Id& collection) {
    return SqlValues{SqlValue::text(std::string(clip_id_text)), SqlValue::text(id_text(collection))};
  });
}

std::expected<bool, StoreError> set_clip_collections(ClipDatabase& store, const Id& clip_id,
                                                     std::span<const Id> collection_ids) {
  std::string clip = id_text(clip_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto exists, clip_exists(db, clip));
  if (!exists) return false;
  QM_TRY(run_changes(db, kUnlinkClip, {SqlValue::text(clip)}));
  QM_TRY(link_clip_to_collections(db, clip, collection_ids));
  QM_TRY(run_changes(db, kSaveLinkedClip, {SqlValue::text(clip)}));
  QM_TRY(tx.commit());
  return true;
}

std::expected<std::int64_t, StoreError> save_or_forget_many(ClipDatabase& store, std::span<const Id> clip_ids,
                                                            bool save) {
  if (clip_ids.empty()) return 0;
  SqlValues clips = id_texts(clip_ids);
  std::string list = numbered_placeholders(1, clips.size());
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  std::int64_t changed = 0;
  if (save) {
    QM_ASSIGN_OR_RETURN(changed, run_changes(db, with_list(kSaveClipsIn, list), clips));
  } else {
    for (std::string_view step : kForgetSteps) {
      QM_ASSIGN_OR_RETURN(auto ran, run_changes(db, with_list(step, list), clips));
      changed = ran;  // the last step's count is the answer
    }
    // Each clip's entry once, however often the list names it.
    std::unordered_set<std::string_view> refreshed;
    for (const auto& clip : clips) {
      const auto& text = std::get<std::string>(clip.value);
      if (!refreshed.insert(text).second) continue;
      QM_TRY(refresh_search_row(db, store.cipher(), text));
    }
  }
  QM_TRY(tx.commit());
  return changed;
}

}  // namespace qm
