#include "core/store/clips/delete_clips.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "core/store/assignments/clip_assignments.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/clips/clip_columns.h"
#include "core/store/clips/clip_row.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_table.h"
#include "core/store/db/statement.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

constexpr std::string_view kRemoveClipsPattern = "DELETE FROM clips WHERE id = ? RETURNING {}, rowid";
constexpr std::string_view kClearUnsavedPattern =
    "DELETE FROM clips WHERE saved = 0 AND pinned = 0 RETURNING {}, rowid";
constexpr std::string_view kClearAllPattern = "DELETE FROM clips RETURNING {}, rowid";
constexpr std::string_view kClipCollections =
    "SELECT group_concat(collection_id) FROM clip_collections WHERE clip_id = ?";
constexpr std::string_view kClipFormPlaces =
    "SELECT ff.form_id, ff.position, f.revision FROM form_fields ff JOIN forms f ON f.id = ff.form_id "
    "WHERE ff.clip_id = ?";
constexpr std::string_view kRemoveClipPattern = "DELETE FROM clips WHERE id = ? RETURNING {}, {}";
constexpr std::string_view kDeleteRow = "DELETE FROM clips WHERE id = ? RETURNING rowid";

constexpr int kRowidColumn = kShortClipColumnCount;  // "RETURNING {short list}, rowid"

struct Deleted {
  std::vector<Clip> clips;
  std::vector<std::int64_t> rowids;
};

// Runs a "DELETE ... RETURNING {clip columns}, rowid" statement to its end. Every rowid is
// recorded, also of rows the clip reader passes over, so that their search rows go too.
std::expected<Deleted, StoreError> run_deleting(Connection& db, const std::string& sql, const SqlValues& values,
                                                const ContentCipher& cipher) {
  Deleted deleted;
  QM_TRY(for_each_row(db, sql, values, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto rowid, row.integer(kRowidColumn));
    deleted.rowids.push_back(rowid);
    QM_ASSIGN_OR_RETURN(auto clip, map_clip_row(row, cipher));
    if (clip) deleted.clips.push_back(std::move(*clip));
    return {};
  }));
  return deleted;
}

std::expected<void, StoreError> drop_search_rows(Connection& db, std::vector<std::int64_t> rowids) {
  std::sort(rowids.begin(), rowids.end());
  return delete_search_rows(db, rowids);
}

std::expected<std::optional<std::string>, StoreError> read_collection_ids(Connection& db, const std::string& id) {
  QM_ASSIGN_OR_RETURN(auto ids, query_one(db, kClipCollections, {SqlValue::text(id)},
                                          [](const Statement& row) { return row.opt_text(0); }));
  if (!ids) return std::optional<std::string>{};
  return std::move(*ids);
}

// The form fields holding the clip, with each form's revision now; fields of forms whose id is
// no id are dropped.
std::expected<std::vector<FormPlace>, StoreError> read_form_places(Connection& db, const std::string& id) {
  std::vector<FormPlace> places;
  QM_TRY(for_each_row(db, kClipFormPlaces, {SqlValue::text(id)},
                      [&](const Statement& row) -> std::expected<void, StoreError> {
                        QM_ASSIGN_OR_RETURN(auto form, row.text(0));
                        QM_ASSIGN_OR_RETURN(auto position, row.integer(1));
                        QM_ASSIGN_OR_RETURN(auto revision, row.integer(2));
                        if (auto form_id = Id::parse(form)) places.push_back({*form_id, position, revision});
                        return {};
                      }));
  return places;
}

RemovedClip removed_clip_from(RemovedRow row, const std::optional<std::string>& collections,
                              std::vector<MarkedAssignment> assignments, std::vector<FormPlace> places) {
  RemovedClip removed{std::move(row.clip), {}, std::move(row.original), std::move(row.rich)};
  removed.clip.collections = parse_collection_ids(collections);
  for (auto& marked : assignments) {
    if (marked.mark) removed.reminder_marks.emplace_back(marked.assignment.id, *marked.mark);
    removed.clip.assignments.push_back(std::move(marked.assignment));
  }
  removed.clip.form_places = std::move(places);
  return removed;
}

}  // namespace

// The common shape of the deleting operations: one transaction, one DELETE ... RETURNING, the
// search rows of every deleted row (or the whole search table), COMMIT. A failure rolls back.
std::expected<std::vector<Clip>, StoreError> delete_returning(ClipDatabase& store, const std::string& sql,
                                                              const SqlValues& values, bool empties_everything) {
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto deleted, run_deleting(db, sql, values, locked.cipher()));
  if (empties_everything) {
    QM_TRY(empty_search_table(db));
  } else {
    QM_TRY(drop_search_rows(db, std::move(deleted.rowids)));
  }
  QM_TRY(tx.commit());
  return std::move(deleted.clips);
}

std::expected<std::optional<std::int64_t>, StoreError> delete_clip_row(Connection& db, std::string_view id_text) {
  return run_returning(db, kDeleteRow, {SqlValue::text(std::string(id_text))},
                       [](const Statement& row) { return row.integer(0); });
}

std::expected<std::optional<Clip>, StoreError> remove_clips(ClipDatabase& store, const Id& clip_id) {
  static const std::string kSql = fmt::format(fmt::runtime(kRemoveClipsPattern), kClipColumnsShort);
  QM_ASSIGN_OR_RETURN(auto deleted, delete_returning(store, kSql, {SqlValue::text(id_text(clip_id))}, false));
  if (deleted.empty()) return std::optional<Clip>{};
  return std::optional<Clip>{std::move(deleted.front())};
}

namespace {

// remove_clip's work inside the caller's transaction, under its lock.
std::expected<std::optional<RemovedClip>, StoreError> remove_one(ClipDatabase::Locked& locked, const Id& clip_id) {
  static const std::string kSql = fmt::format(fmt::runtime(kRemoveClipPattern), kClipColumnsShort, kRemovedColumns);
  std::string id = id_text(clip_id);
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto collections, read_collection_ids(db, id));
  QM_ASSIGN_OR_RETURN(auto assignments, clip_assignments(db, locked.cipher(), id));
  QM_ASSIGN_OR_RETURN(auto places, read_form_places(db, id));
  std::optional<RemovedRowResult> read;
  {
    QM_ASSIGN_OR_RETURN(auto remove, prepare_bound(db, cached(kSql), {SqlValue::text(id)}));
    QM_ASSIGN_OR_RETURN(read, read_removed_row(remove, locked.cipher()));
    if (read) QM_TRY(remove.run());
  }
  std::optional<RemovedClip> removed;
  if (read) {
    auto* readable = std::get_if<RemovedRow>(&*read);
    std::int64_t rowid = readable ? readable->rowid : std::get<UnreadableRow>(*read).rowid;
    QM_TRY(drop_search_rows(db, {rowid}));
    if (readable)
      removed = removed_clip_from(std::move(*readable), collections, std::move(assignments), std::move(places));
  }
  return removed;
}

// Clips removed in one transaction: each commit writes every page the deletion changed (the row
// and each of the clips' indexes) to the log again, which one commit per clip paid for each.
constexpr std::size_t kRemovalBatch = 500;

}  // namespace

std::expected<std::optional<RemovedClip>, StoreError> remove_clip(ClipDatabase& store, const Id& clip_id) {
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(locked.db()));
  QM_ASSIGN_OR_RETURN(auto removed, remove_one(locked, clip_id));
  QM_TRY(tx.commit());
  return removed;
}

std::vector<std::expected<std::optional<RemovedClip>, StoreError>> remove_each_clip(ClipDatabase& store,
                                                                                   std::span<const Id> clip_ids) {
  std::vector<std::expected<std::optional<RemovedClip>, StoreError>> out;
  out.reserve(clip_ids.size());
  for (std::size_t from = 0; from < clip_ids.size(); from += kRemovalBatch) {
    const std::span<const Id> batch = clip_ids.subspan(from, std::min(kRemovalBatch, clip_ids.size() - from));
    auto together = [&]() -> std::expected<std::vector<std::optional<RemovedClip>>, StoreError> {
      auto locked = store.lock();
      QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(locked.db()));
      std::vector<std::optional<RemovedClip>> removed;
      removed.reserve(batch.size());
      for (const Id& id : batch) {
        QM_ASSIGN_OR_RETURN(auto one, remove_one(locked, id));
        removed.push_back(std::move(one));
      }
      QM_TRY(tx.commit());
      return removed;
    }();
    if (together) {
      for (auto& one : *together) out.emplace_back(std::move(one));
      continue;
    }
    // The batch was rolled back: its clips go one by one, so each failure is that clip's own.
    for (const Id& id : batch) out.push_back(remove_clip(store, id));
  }
  return out;
}

std::expected<std::vector<Clip>, StoreError> clear_history(ClipDatabase& store, bool only_unsaved) {
  static const std::string kUnsaved = fmt::format(fmt::runtime(kClearUnsavedPattern), kClipColumnsShort);
  static const std::string kAll = fmt::format(fmt::runtime(kClearAllPattern), kClipColumnsShort);
  return delete_returning(store, only_unsaved ? kUnsaved : kAll, {}, !only_unsaved);
}

}  // namespace qm
