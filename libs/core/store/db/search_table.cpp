#include "core/store/db/search_table.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/id.h"
#include "base/utf8.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/connection.h"
#include "core/store/db/file_paths.h"
#include "core/store/db/image_info.h"
#include "core/store/db/query.h"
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

std::expected<std::optional<SearchEntry>, StoreError> read_search_row(const Statement& row,
                                                                      const ContentCipher& cipher) {
  using Skip = std::optional<SearchEntry>;
  QM_ASSIGN_OR_RETURN(auto raw_id, row.text(0));
  auto id = Id::parse(raw_id);
  if (!id) {
    store_log().warn("clip row with invalid id {} skipped", raw_id);
    return Skip{};
  }
  std::string id_hex = id_text(*id);
  QM_ASSIGN_OR_RETURN(auto type, row.integer(1));
  auto kind = clip_kind_from_number(type);
  if (!kind) {
    store_log().warn("clip {}: unknown type {} skipped", id_hex, type);
    return Skip{};
  }
  QM_ASSIGN_OR_RETURN(auto sealed, row.blob(2));
  auto content = cipher.decrypt_text(sealed);
  if (!content) {
    store_log().warn("clip {}: cannot decrypt content ({}); skipped", id_hex, content.error().text());
    return Skip{};
  }
  QM_ASSIGN_OR_RETURN(auto sealed_title, row.opt_blob(4));
  std::optional<std::string> title;
  if (sealed_title) {
    auto plain = cipher.decrypt_text(*sealed_title);
    if (plain)
      title = std::move(*plain);
    else
      store_log().warn("clip {}: cannot decrypt its {} ({}); left out", id_hex, "title", plain.error().text());
  }
  QM_ASSIGN_OR_RETURN(auto visibility, row.integer(3));
  auto text = fts_text_of(*kind, visibility != 0, *content, title);
  if (!text) return Skip{};
  QM_ASSIGN_OR_RETURN(auto rowid, row.integer(5));
  return SearchEntry{std::move(id_hex), rowid, std::move(*text)};
}

std::expected<void, StoreError> rebuild_search_table(Connection& db, const ContentCipher& cipher) {
  QM_TRY(db.execute_batch(kCreateTable));
  std::vector<SearchEntry> entries;
  QM_TRY(for_each_row(db, kRebuildSelect, {}, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto entry, read_search_row(row, cipher));
    if (entry) entries.push_back(std::move(*entry));
    return {};
  }));
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_TRY(db.execute_batch("DELETE FROM temp.clips_fts"));
  QM_TRY(run_for_each(db, kInsertRow, entries,
                      [](const SearchEntry& entry) { return row_values(entry.rowid, entry.id_text, entry.text); }));
  QM_TRY(tx.commit());
  store_log().info("search index rebuilt with {} entries", entries.size());
  return {};
}

std::expected<void, StoreError> put_search_row(Connection& db, std::int64_t rowid, std::string_view id_text,
                                               std::string_view text) {
  std::int64_t one[] = {rowid};
  QM_TRY(delete_search_rows(db, one));
  QM_TRY(run_changes(db, cached(kInsertRow), row_values(rowid, id_text, text)));
  return {};
}

std::expected<void, StoreError> delete_search_rows(Connection& db, std::span<const std::int64_t> rowids) {
  if (rowids.empty()) return {};
  std::vector<std::int64_t> sorted(rowids.begin(), rowids.end());
  std::sort(sorted.begin(), sorted.end());
  return run_for_each(db, cached(kDeleteRow), sorted,
                      [](std::int64_t rowid) { return SqlValues{SqlValue::integer(rowid)}; });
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
