#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "base/store_error.h"
#include "core/store/clips/clip.h"

namespace qm {

class ContentCipher;
class Statement;

// The row reader of every statement that returns clips: the columns of ClipColumn, the
// collections and assignments columns read only when the statement has them by name. None: the row is unreadable
// (logged) and the caller skips it. A column of the wrong storage class is a database failure.
std::expected<std::optional<Clip>, StoreError> map_clip_row(const Statement& row, const ContentCipher& cipher);

class Connection;

// The single-clip read of get_clip on a connection whose caller holds the store lock: none when no
// readable row has that id.
std::expected<std::optional<Clip>, StoreError> read_clip(Connection& db, const ContentCipher& cipher,
                                                         std::string_view id_text);

// The stored original of an edited clip from its three sealed columns: none when there is no
// original content or it cannot be decrypted; a rich part that cannot be decrypted is absent.
// Every failure is logged.
std::optional<OriginalContent> decrypt_original(const ContentCipher& cipher, std::string_view id_text,
                                                std::optional<ByteView> content, std::optional<ByteView> rtf,
                                                std::optional<ByteView> html);

// The clip ids of a "collections" column (ids joined by ","); pieces that are no id are dropped.
std::vector<Id> parse_collection_ids(const std::optional<std::string>& text);

// One row of a deleting statement that returns the short column list, then the columns of
// RemovedColumn (kRemovedColumns).
struct RemovedRow {
  std::int64_t rowid = 0;
  Clip clip;
  std::optional<RichParts> rich;
  std::optional<OriginalContent> original;
};
// A deleted row the reader could not read: its search row must still go.
struct UnreadableRow {
  std::int64_t rowid = 0;
};
using RemovedRowResult = std::variant<UnreadableRow, RemovedRow>;

// Steps the bound statement once: none when it returns no row.
std::expected<std::optional<RemovedRowResult>, StoreError> read_removed_row(Statement& statement,
                                                                            const ContentCipher& cipher);

}  // namespace qm
