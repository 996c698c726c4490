#include "core/store/search_table.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/id.h"
#include "base/utf8.h"
#include "core/crypto/content_cipher.h"
#include "core/store/file_paths.h"
#include "core/store/image_info.h"
#include "core/store/sqlite.h"
#include "core/store/store_log.h"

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

std::expected<void, StoreError> insert_row(Statement& insert, std::int64_t rowid, std::string_view id_text,
                                           std::string_view text) {
  insert.reset();
  if (auto bound = insert.bind({SqlValue::integer(rowid), SqlValue::text(std::string(id_text)),
                                SqlValue::text(std::string(text))});
      !bound)
    return bound;
  return insert.run();
}

std::string search_form(std::string text) {
  if (composed_below_combining_marks(text)) return text;
  return nfc(text);
}

}  // namespace

std::string clip_text_for_search(ClipKind kind, std::string_view content) {
  switch (kind) {
    case ClipKind::Text: return std::string(content);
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
  auto raw_id = row.text(0);
  if (!raw_id) return std::unexpected(raw_id.error());
  auto id = Id::parse(*raw_id);
  if (!id) {
    store_log().warn("clip row with invalid id {} skipped", *raw_id);
    return Skip{};
  }
  std::string id_hex = id_text(*id);
  auto type = row.integer(1);
  if (!type) return std::unexpected(type.error());
  auto kind = clip_kind_from_number(*type);
  if (!kind) {
    store_log().warn("clip {}: unknown type {} skipped", id_hex, *type);
    return Skip{};
  }
  auto sealed = row.blob(2);
  if (!sealed) return std::unexpected(sealed.error());
  auto content = cipher.decrypt_text(*sealed);
  if (!content) {
    store_log().warn("clip {}: cannot decrypt content ({}); skipped", id_hex, content.error().text());
    return Skip{};
  }
  auto sealed_title = row.opt_blob(4);
  if (!sealed_title) return std::unexpected(sealed_title.error());
  std::optional<std::string> title;
  if (*sealed_title) {
    auto plain = cipher.decrypt_text(**sealed_title);
    if (plain) title = std::move(*plain);
    else store_log().warn("clip {}: cannot decrypt its {} ({}); left out", id_hex, "title", plain.error().text());
  }
  auto visibility = row.integer(3);
  if (!visibility) return std::unexpected(visibility.error());
  auto text = fts_text_of(*kind, *visibility != 0, *content, title);
  if (!text) return Skip{};
  auto rowid = row.integer(5);
  if (!rowid) return std::unexpected(rowid.error());
  return SearchEntry{std::move(id_hex), *rowid, std::move(*text)};
}

std::expected<void, StoreError> rebuild_search_table(Connection& db, const ContentCipher& cipher) {
  if (auto created = db.execute_batch(kCreateTable); !created) return created;
  std::vector<SearchEntry> entries;
  {
    auto select = db.prepare(kRebuildSelect);
    if (!select) return std::unexpected(select.error());
    for (;;) {
      auto row = select->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto entry = read_search_row(*select, cipher);
      if (!entry) return std::unexpected(entry.error());
      if (*entry) entries.push_back(std::move(**entry));
    }
  }
  auto tx = Transaction::begin(db);
  if (!tx) return std::unexpected(tx.error());
  if (auto emptied = db.execute_batch("DELETE FROM temp.clips_fts"); !emptied) return emptied;
  auto insert = db.prepare(kInsertRow);
  if (!insert) return std::unexpected(insert.error());
  for (const SearchEntry& entry : entries)
    if (auto done = insert_row(*insert, entry.rowid, entry.id_text, entry.text); !done) return done;
  insert = Statement();
  if (auto committed = tx->commit(); !committed) return committed;
  store_log().info("search index rebuilt with {} entries", entries.size());
  return {};
}

std::expected<void, StoreError> put_search_row(Connection& db, std::int64_t rowid, std::string_view id_text,
                                               std::string_view text) {
  std::int64_t one[] = {rowid};
  if (auto deleted = delete_search_rows(db, one); !deleted) return deleted;
  auto insert = db.prepare_cached(kInsertRow);
  if (!insert) return std::unexpected(insert.error());
  return insert_row(*insert, rowid, id_text, text);
}

std::expected<void, StoreError> delete_search_rows(Connection& db, std::span<const std::int64_t> rowids) {
  if (rowids.empty()) return {};
  std::vector<std::int64_t> sorted(rowids.begin(), rowids.end());
  std::sort(sorted.begin(), sorted.end());
  auto remove = db.prepare_cached(kDeleteRow);
  if (!remove) return std::unexpected(remove.error());
  for (std::int64_t rowid : sorted) {
    remove->reset();
    if (auto bound = remove->bind({SqlValue::integer(rowid)}); !bound) return bound;
    if (auto done = remove->run(); !done) return done;
  }
  return {};
}

std::expected<void, StoreError> refresh_search_row(Connection& db, const ContentCipher& cipher,
                                                   std::string_view id_text) {
  static const std::string kSelect = fmt::format(fmt::runtime(kRefreshSelectPattern), kSearchRowColumns);
  std::optional<std::int64_t> rowid;
  std::optional<SearchEntry> entry;
  {
    auto select = db.prepare_cached(kSelect);
    if (!select) return std::unexpected(select.error());
    if (auto bound = select->bind({SqlValue::text(std::string(id_text))}); !bound) return bound;
    auto row = select->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    auto id = select->integer(5);
    if (!id) return std::unexpected(id.error());
    rowid = *id;
    auto read = read_search_row(*select, cipher);
    if (!read) return std::unexpected(read.error());
    entry = std::move(*read);
  }
  if (!entry) {
    std::int64_t one[] = {*rowid};
    return delete_search_rows(db, one);
  }
  return put_search_row(db, entry->rowid, entry->id_text, entry->text);
}

}  // namespace qm
