#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/store_error.h"
#include "core/store/db/clip_kind.h"

namespace qm {

class Connection;
class ContentCipher;
class Statement;

// The in-memory full-text table of the clips (temp.clips_fts, trigram, case-sensitive). It lives
// only inside the store's connection; every operation here runs on a connection whose caller
// holds the store lock, inside the caller's transaction where there is one.

struct SearchEntry {
  std::string id_text;
  std::int64_t rowid = 0;
  std::string text;
};

// The six columns every search-row read selects, in the order read_search_row expects.
inline constexpr std::string_view kSearchRowColumns = "c.id, c.type, c.content, c.visibility, c.title, c.rowid";

// Creates, empties and refills the table from the clips; unreadable rows are skipped with a warning.
std::expected<void, StoreError> rebuild_search_table(Connection& db, const ContentCipher& cipher);

// One row of kSearchRowColumns: the entry, or none when the row is skipped (logged).
std::expected<std::optional<SearchEntry>, StoreError> read_search_row(const Statement& row,
                                                                      const ContentCipher& cipher);

// The text indexed for a clip: a hidden clip or a picture is found by its title only; otherwise
// title, "\n" and the content's searchable text. In normalisation form C.
std::optional<std::string> fts_text_of(ClipKind kind, bool hidden, std::string_view content,
                                       const std::optional<std::string>& title);

// The searchable text of stored content: the text itself, a picture's "{w} × {h} · {format}", or
// the file paths joined by "\n"; empty when a picture's or file list's JSON cannot be read.
std::string clip_text_for_search(ClipKind kind, std::string_view content);

std::expected<void, StoreError> put_search_row(Connection& db, std::int64_t rowid, std::string_view id_text,
                                               std::string_view text);
std::expected<void, StoreError> delete_search_rows(Connection& db, std::span<const std::int64_t> rowids);
// Re-derives one clip's row from its stored row; a clip that is gone or has no text loses its row.
std::expected<void, StoreError> refresh_search_row(Connection& db, const ContentCipher& cipher,
                                                   std::string_view id_text);

}  // namespace qm
