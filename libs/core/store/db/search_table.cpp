#include "core/store/db/search_table.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/utf8.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/connection.h"
#include "core/store/db/file_paths.h"
#include "core/store/db/image_info.h"
#include "core/store/db/query.h"
#include "core/store/db/search_row_opener.h"
#include "core/store/db/short_word_index.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

constexpr std::string_view kCreateTable =
    "CREATE VIRTUAL TABLE IF NOT EXISTS temp.clips_fts USING fts5(id UNINDEXED, content, "
    "tokenize='trigram case_sensitive 1')";
constexpr std::string_view kRebuildSelect =
    "SELECT c.id, c.type, c.content, c.visibility, c.title, c.rowid FROM clips c "
    "WHERE (c.type IN (0, 2) AND c.visibility = 0) OR c.title IS NOT NULL ORDER BY c.rowid";
constexpr std::string_view kInsertRow = "INSERT INTO temp.clips_fts (rowid, id, content) VALUES (?, ?, ?)";
constexpr std::string_view kDeleteRow = "DELETE FROM temp.clips_fts WHERE rowid = ?";
constexpr std::string_view kRowText = "SELECT content FROM temp.clips_fts WHERE rowid = ?";
constexpr std::string_view kRefreshSelectPattern = "SELECT {} FROM clips c WHERE c.id = ?";

SqlValues row_values(std::int64_t rowid, std::string_view id_text, std::string_view text) {
  return {SqlValue::integer(rowid), SqlValue::text(std::string(id_text)), SqlValue::text(std::string(text))};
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
};

// Inserts the entries of every batch the opener has ready (waiting for them all when `to_end`).
std::expected<void, StoreError> insert_opened(Statement& insert, SearchRowOpener& opener, bool to_end,
                                              Filled& filled) {
  for (;;) {
    QM_ASSIGN_OR_RETURN(auto batch, to_end ? opener.next() : opener.next_ready());
    if (!batch) return {};
    for (const SearchEntry& entry : *batch) {
      QM_TRY(insert.bind(row_values(entry.rowid, entry.id_text, entry.text)));
      QM_TRY(insert.run());
      insert.reset();
      ++filled.entries;
    }
  }
}

// Reads the clips' sealed rows on this thread, has them opened on the opener's, and inserts
// what comes back as soon as it is ready.
std::expected<Filled, StoreError> fill_search_table(Connection& db, const ContentCipher& cipher) {
  SearchRowOpener opener(cipher);
  QM_ASSIGN_OR_RETURN(auto select, prepare_bound(db, kRebuildSelect, {}));
  QM_ASSIGN_OR_RETURN(auto insert, prepare_statement(db, kInsertRow));
  Filled filled;
  std::vector<SealedSearchRow> batch;
  for (;;) {
    QM_ASSIGN_OR_RETURN(bool row, select.step());
    if (row) batch.push_back(read_sealed_row(select));
    if (batch.size() < kBatchRows && row) continue;
    if (!batch.empty()) opener.push(std::exchange(batch, {}));
    if (!row) break;
    QM_TRY(insert_opened(insert, opener, false, filled));
  }
  opener.finish();
  QM_TRY(insert_opened(insert, opener, true, filled));
  db.short_words().replace(opener.take_table());
  return filled;
}

// The short-word index follows a change made outside a transaction at once.
void settle(Connection& db) {
  if (!db.in_transaction()) db.short_words().commit();
}

}  // namespace

std::expected<void, StoreError> rebuild_search_table(Connection& db, const ContentCipher& cipher) {
  QM_TRY(db.execute_batch(kCreateTable));
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_TRY(db.execute_batch("DELETE FROM temp.clips_fts"));
  QM_TRY(apply_settings(db, kBulkLoad));
  QM_ASSIGN_OR_RETURN(auto filled, fill_search_table(db, cipher));
  QM_TRY(db.execute_batch(kOptimize));
  QM_TRY(apply_settings(db, kUpkeep));
  QM_TRY(tx.commit());
  store_log().info("search index rebuilt with {} entries", filled.entries);
  return {};
}

std::expected<void, StoreError> put_search_row(Connection& db, std::int64_t rowid, std::string_view id_text,
                                               std::string_view text) {
  std::int64_t one[] = {rowid};
  QM_TRY(delete_search_rows(db, one));
  QM_TRY(run_changes(db, cached(kInsertRow), row_values(rowid, id_text, text)));
  db.short_words().put(rowid, text);
  settle(db);
  return {};
}

std::expected<void, StoreError> delete_search_rows(Connection& db, std::span<const std::int64_t> rowids) {
  if (rowids.empty()) return {};
  std::vector<std::int64_t> sorted(rowids.begin(), rowids.end());
  std::sort(sorted.begin(), sorted.end());
  ShortWordIndex& short_words = db.short_words();
  for (std::int64_t rowid : sorted) {
    SqlValues key{SqlValue::integer(rowid)};
    std::optional<std::string> old_text;
    bool keyed = short_words.wants_old_text();
    if (keyed) {
      QM_ASSIGN_OR_RETURN(old_text, query_one(db, cached(kRowText), key, [](const Statement& row) { return row.text(0); }));
    }
    QM_TRY(run_changes(db, cached(kDeleteRow), key));
    if (old_text || !keyed) short_words.remove(rowid, old_text);
  }
  settle(db);
  return {};
}

std::expected<void, StoreError> empty_search_table(Connection& db) {
  QM_TRY(db.execute_batch("DELETE FROM temp.clips_fts"));
  db.short_words().clear();
  settle(db);
  return {};
}

std::expected<void, StoreError> refresh_search_row(Connection& db, const ContentCipher& cipher,
                                                   std::string_view id_text) {
  static const std::string kSelect = fmt::format(fmt::runtime(kRefreshSelectPattern), kSearchRowColumns);
  struct Stored {
    std::int64_t rowid = 0;
    std::optional<SearchEntry> entry;
  };
  QM_ASSIGN_OR_RETURN(auto stored, query_one(db, cached(kSelect), {SqlValue::text(std::string(id_text))},
                                             [&](const Statement& row) -> std::expected<Stored, StoreError> {
                                               QM_ASSIGN_OR_RETURN(auto rowid, row.integer(5));
                                               QM_ASSIGN_OR_RETURN(auto entry, read_search_row(row, cipher));
                                               return Stored{rowid, std::move(entry)};
                                             }));
  if (!stored) return {};
  if (!stored->entry) {
    std::int64_t one[] = {stored->rowid};
    return delete_search_rows(db, one);
  }
  return put_search_row(db, stored->entry->rowid, stored->entry->id_text, stored->entry->text);
}

}  // namespace qm
