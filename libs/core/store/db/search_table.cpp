#include "core/store/db/search_table.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/utf8.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/database_error.h"
#include "core/store/db/file_paths.h"
#include "core/store/db/image_info.h"
#include "core/store/db/query.h"
#include "core/store/db/search_row_opener.h"
#include "core/store/db/search_snapshot.h"
#include "core/store/db/short_word_index.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

// The table holds what the searches need to find a clip's candidates and no more: the trigrams
// of each search text and the rowid they occur in (no text, no positions, no lengths). Searches
// test each candidate against its clip's own search text (search_scan.h), which also keeps them
// exact after a row changed, since a row's old trigrams cannot be taken out without its old text.
constexpr std::string_view kCreateTable =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.clips_fts USING fts5(content, content='', columnsize=0, detail=none, "
    "tokenize='trigram case_sensitive 1')";
constexpr std::string_view kRebuildSelect =
    "SELECT c.id, c.type, c.content, c.visibility, c.title, c.rowid FROM clips c "
    "WHERE (c.type IN (0, 2) AND c.visibility = 0) OR c.title IS NOT NULL ORDER BY c.rowid";
constexpr std::string_view kInsertRow = "INSERT INTO temp.clips_fts (rowid, content) VALUES (?, ?)";
constexpr std::string_view kEmpty = "INSERT INTO temp.clips_fts (clips_fts) VALUES ('delete-all')";
constexpr std::string_view kRefreshSelectPattern = "SELECT {} FROM clips c WHERE c.id = ?";
constexpr std::string_view kRefreshAtPattern = "SELECT {} FROM clips c WHERE c.rowid = ?";

SqlValues row_values(std::int64_t rowid, std::string_view text) {
  return {SqlValue::integer(rowid), SqlValue::text(std::string(text))};
}

std::string search_form(std::string text) {
  if (composed_below_combining_marks(text)) return text;
  return nfc(text);
}

}  // namespace

std::string clip_text_for_search(ClipKind kind, std::string_view content) {
  switch (kind) {
    case ClipKind::Text:
      return std::string(content);
    case ClipKind::Image: {
      auto info = parse_image_info(content);
      return info ? image_label(*info) : std::string();
    }
    case ClipKind::Files: {
      auto paths = file_clip_paths(content);
      std::string out;
      for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i) out += '\n';
        out += paths[i];
      }
      return out;
    }
  }
  return {};
}

std::optional<std::string> fts_text_of(ClipKind kind, bool hidden, std::string_view content,
                                       const std::optional<std::string>& title) {
  if (hidden || kind == ClipKind::Image) {
    if (!title) return std::nullopt;
    return search_form(*title);
  }
  std::string base = clip_text_for_search(kind, content);
  if (!title) return search_form(std::move(base));
  return search_form(*title + "\n" + base);
}

namespace {

// FTS5's own settings while the table is filled in one go: no merging of segments along the way
// (automerge 0, crisis merge only far beyond the segments a fill makes), then one merge of all of
// them into one at the end; afterwards the defaults, which suit the upkeep's single rows.
struct FtsSetting {
  std::string_view name;
  int value;
};
constexpr FtsSetting kBulkLoad[] = {{"automerge", 0}, {"crisismerge", 1000}};
constexpr FtsSetting kUpkeep[] = {{"automerge", 4}, {"crisismerge", 16}};
constexpr std::string_view kSetting = "INSERT INTO temp.clips_fts (clips_fts, rank) VALUES (?, ?)";
constexpr std::string_view kOptimize = "INSERT INTO temp.clips_fts (clips_fts) VALUES ('optimize')";

std::expected<void, StoreError> apply_settings(Connection& db, std::span<const FtsSetting> settings) {
  for (const FtsSetting& setting : settings)
    QM_TRY(run_changes(db, kSetting, {SqlValue::text(std::string(setting.name)), SqlValue::integer(setting.value)}));
  return {};
}

// Rows go to the opening thread in batches of this many.
constexpr std::size_t kBatchRows = 256;

struct Filled {
  std::size_t entries = 0;
  ShortWordIndex::Table short_words;
};

// Inserts the entries of every batch the opener has ready (waiting for them all when `to_end`).
std::expected<void, StoreError> insert_opened(Statement& insert, SearchRowOpener& opener, bool to_end,
                                              Filled& filled) {
  for (;;) {
    QM_ASSIGN_OR_RETURN(auto batch, to_end ? opener.next() : opener.next_ready());
    if (!batch) return {};
    for (const SearchEntry& entry : *batch) {
      QM_TRY(insert.bind(row_values(entry.rowid, entry.text)));
      QM_TRY(insert.run());
      insert.reset();
      ++filled.entries;
    }
  }
}

StoreError stopped() { return StoreError::database("the search index rebuild was stopped"); }

// Reads the clips' sealed rows on this thread, has them opened on the opener's, and inserts
// what comes back as soon as it is ready.
std::expected<Filled, StoreError> fill_search_table(Connection& db, const ContentCipher& cipher,
                                                    std::stop_token stop) {
  SearchRowOpener opener(cipher);
  QM_ASSIGN_OR_RETURN(auto select, prepare_bound(db, kRebuildSelect, {}));
  QM_ASSIGN_OR_RETURN(auto insert, prepare_statement(db, kInsertRow));
  Filled filled;
  std::vector<SealedSearchRow> batch;
  for (;;) {
    QM_ASSIGN_OR_RETURN(bool row, select.step());
    if (row) batch.push_back(read_sealed_row(select));
    if (batch.size() < kBatchRows && row) continue;
    if (stop.stop_requested()) return std::unexpected(stopped());
    if (!batch.empty()) opener.push(std::exchange(batch, {}));
    if (!row) break;
    QM_TRY(insert_opened(insert, opener, false, filled));
  }
  opener.finish();
  QM_TRY(insert_opened(insert, opener, true, filled));
  filled.short_words = opener.take_table();
  return filled;
}

// Empties the table and fills it again, inside the transaction open on the connection.
std::expected<Filled, StoreError> refill(Connection& db, const ContentCipher& cipher, std::stop_token stop) {
  QM_TRY(db.execute_batch(kEmpty));
  QM_TRY(apply_settings(db, kBulkLoad));
  QM_ASSIGN_OR_RETURN(auto filled, fill_search_table(db, cipher, stop));
  QM_TRY(db.execute_batch(kOptimize));
  QM_TRY(apply_settings(db, kUpkeep));
  return filled;
}

// The short-word index follows a change made outside a transaction at once.
void settle(Connection& db) {
  if (!db.in_transaction()) db.short_words().commit();
}

// Replaces the temporary schema of `to` (the search table, the only table there) with that of
// `from`, page by page.
std::expected<void, StoreError> copy_search_table(Connection& from, Connection& to) {
  sqlite3_backup* copy = sqlite3_backup_init(to.raw(), "temp", from.raw(), "temp");
  if (!copy) return std::unexpected(database_error(to.raw()));
  int rc = sqlite3_backup_step(copy, -1);
  sqlite3_backup_finish(copy);
  if (rc != SQLITE_DONE) return std::unexpected(StoreError::database(sqlite3_errstr(rc)));
  return {};
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::expected<void, StoreError> create_search_table(Connection& db) { return db.execute_batch(kCreateTable); }

std::expected<void, StoreError> rebuild_search_table(Connection& db, const ContentCipher& cipher) {
  QM_TRY(db.execute_batch(kCreateTable));
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto filled, refill(db, cipher, {}));
  db.short_words().replace(std::move(filled.short_words));
  QM_TRY(tx.commit());
  db.search_index() = SearchIndexState{};
  QM_TRY(note_search_table_complete(db));
  store_log().info("search index rebuilt with {} entries", filled.entries);
  return {};
}

namespace {

// Brings the handed-over table up to date with what changed while it was built: the rows noted
// meanwhile are derived again from the clips, after emptying the table when the history was
// emptied. One transaction, so a failure leaves the short-word index as the table it came with.
std::expected<void, StoreError> take_over(Connection& db, const ContentCipher& cipher, Filled filled,
                                          std::vector<std::int64_t> touched, bool emptied) {
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  db.short_words().replace(std::move(filled.short_words));
  if (emptied) QM_TRY(empty_search_table(db));
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (std::int64_t rowid : touched) QM_TRY(refresh_search_row_at(db, cipher, rowid));
  return tx.commit();
}

}  // namespace

std::expected<void, StoreError> rebuild_search_table_beside(ClipDatabase& store, std::stop_token stop,
                                                            const std::function<void()>& filled_hook) {
  const auto started = std::chrono::steady_clock::now();
  QM_ASSIGN_OR_RETURN(auto builder, Connection::open(store.database_path()));
  QM_TRY(builder.execute_batch("PRAGMA temp_store=MEMORY"));
  QM_TRY(builder.execute_batch(kCreateTable));
  // From the moment the builder's snapshot of the clips is taken (under the store lock, so no
  // change falls between), the upkeep notes the rows it changes instead of changing the table.
  {
    auto locked = store.lock();
    QM_TRY(builder.execute_batch("BEGIN DEFERRED; SELECT 1 FROM clips LIMIT 1"));
    locked.db().search_index() = SearchIndexState{};
    locked.db().search_index().building = true;
  }
  auto filled = refill(builder, store.cipher(), stop);
  if (filled) {
    if (auto done = builder.execute_batch("COMMIT"); !done) filled = std::unexpected(done.error());
  }
  if (filled_hook) filled_hook();
  auto locked = store.lock();
  Connection& db = locked.db();
  SearchIndexState& index = db.search_index();
  std::vector<std::int64_t> touched = std::exchange(index.touched, {});
  const bool emptied = index.emptied;
  index = SearchIndexState{};
  if (!filled) return std::unexpected(filled.error());
  const std::size_t entries = filled->entries;
  QM_TRY(copy_search_table(builder, db));
  QM_TRY(take_over(db, store.cipher(), std::move(*filled), std::move(touched), emptied));
  QM_TRY(note_search_table_complete(db));
  store_log().info("search index rebuilt with {} entries", entries);
  store_log().info("search index complete after {:.0f} ms", ms_since(started));
  return {};
}

std::expected<void, StoreError> put_search_row(Connection& db, std::int64_t rowid,
                                               [[maybe_unused]] std::string_view id_text, std::string_view text) {
  if (SearchIndexState& index = db.search_index(); index.building) {
    index.touched.push_back(rowid);
    return {};
  }
  QM_TRY(run_changes(db, cached(kInsertRow), row_values(rowid, text)));
  db.short_words().put(rowid, text);
  settle(db);
  return {};
}

std::expected<void, StoreError> delete_search_rows(Connection&, std::span<const std::int64_t>) {
  // The table keeps no texts to take a row's tokens out by, so they stay until the next rebuild
  // (in the short-word index too); a search tests every clip it finds against the clip's own
  // search text, so a clip that is gone or changed is found only by what it holds now.
  return {};
}

std::expected<void, StoreError> empty_search_table(Connection& db) {
  if (SearchIndexState& index = db.search_index(); index.building) {
    index.emptied = true;
    return {};
  }
  QM_TRY(db.execute_batch(kEmpty));
  db.short_words().clear();
  settle(db);
  return {};
}

namespace {

// The search row of the clip that one statement selects (by id or by rowid) derived again: a
// clip that is gone or has no text loses its row.
std::expected<void, StoreError> refresh_selected(Connection& db, const ContentCipher& cipher, std::string_view sql,
                                                 SqlValue key, std::optional<std::int64_t> gone_rowid) {
  struct Stored {
    std::int64_t rowid = 0;
    std::optional<SearchEntry> entry;
  };
  QM_ASSIGN_OR_RETURN(auto stored, query_one(db, cached(sql), {std::move(key)},
                                             [&](const Statement& row) -> std::expected<Stored, StoreError> {
                                               QM_ASSIGN_OR_RETURN(auto rowid, row.integer(5));
                                               QM_ASSIGN_OR_RETURN(auto entry, read_search_row(row, cipher));
                                               return Stored{rowid, std::move(entry)};
                                             }));
  if (!stored) {
    if (!gone_rowid) return {};
    std::int64_t one[] = {*gone_rowid};
    return delete_search_rows(db, one);
  }
  if (!stored->entry) {
    std::int64_t one[] = {stored->rowid};
    return delete_search_rows(db, one);
  }
  return put_search_row(db, stored->entry->rowid, stored->entry->id_text, stored->entry->text);
}

}  // namespace

std::expected<void, StoreError> refresh_search_row(Connection& db, const ContentCipher& cipher,
                                                   std::string_view id_text) {
  static const std::string kSelect = fmt::format(fmt::runtime(kRefreshSelectPattern), kSearchRowColumns);
  return refresh_selected(db, cipher, kSelect, SqlValue::text(std::string(id_text)), std::nullopt);
}

std::expected<void, StoreError> refresh_search_row_at(Connection& db, const ContentCipher& cipher,
                                                      std::int64_t rowid) {
  static const std::string kSelect = fmt::format(fmt::runtime(kRefreshAtPattern), kSearchRowColumns);
  return refresh_selected(db, cipher, kSelect, SqlValue::integer(rowid), rowid);
}

}  // namespace qm
