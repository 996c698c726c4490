#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/store_error.h"
#include "core/store/db/clip_kind.h"
#include "core/store/db/search_row.h"

namespace qm {

class ClipDatabase;
class Connection;
class ContentCipher;

// The in-memory full-text table of the clips (temp.clips_fts, trigram, case-sensitive). It lives
// only inside the store's connection; every operation here runs on a connection whose caller
// holds the store lock, inside the caller's transaction where there is one. The connection's
// short-word index follows every change here, when its transaction commits (at once without one).

// Creates, empties and refills the table from the clips; unreadable rows are skipped with a warning.
// The rows are decrypted on a second thread while the connection's thread fills the table. The
// table is complete afterwards.
std::expected<void, StoreError> rebuild_search_table(Connection& db, const ContentCipher& cipher);

// Creates the table, empty (and not complete), when it does not exist.
std::expected<void, StoreError> create_search_table(Connection& db);

// Rebuilds the store's search table without holding the store lock while it fills: a connection
// of its own reads a snapshot of the clips and fills a table of its own, which then replaces the
// store's (under the lock, with what changed meanwhile brought up to date). Until then the
// store's table is not complete and searches read the clips themselves. Logs the entries and
// the time it took. A stop request ends it early, with an error, leaving the table incomplete.
// `filled`, when set, runs once the rebuild's own table is full, before it is handed over (tests
// hold the rebuild there).
std::expected<void, StoreError> rebuild_search_table_beside(ClipDatabase& store, std::stop_token stop,
                                                            const std::function<void()>& filled = {});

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
// Deletes every search row.
std::expected<void, StoreError> empty_search_table(Connection& db);
// Re-derives one clip's row from its stored row; a clip that is gone or has no text loses its row.
std::expected<void, StoreError> refresh_search_row(Connection& db, const ContentCipher& cipher,
                                                   std::string_view id_text);
// The same for the clip at a rowid; a rowid without a clip loses its row.
std::expected<void, StoreError> refresh_search_row_at(Connection& db, const ContentCipher& cipher,
                                                      std::int64_t rowid);

}  // namespace qm
