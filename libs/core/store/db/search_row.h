#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/store_error.h"

namespace qm {

class ContentCipher;
class Statement;

// One row of the search table: the clip id as 32 hex digits, the clip's rowid, its search text.
struct SearchEntry {
  std::string id_text;
  std::int64_t rowid = 0;
  std::string text;
};

// The six columns every search-row read selects, in the order the readers below expect.
inline constexpr std::string_view kSearchRowColumns = "c.id, c.type, c.content, c.visibility, c.title, c.rowid";

// One clip's columns as stored, copied out of their row so that another thread may open them.
// Each column keeps its own read failure: a row that opening skips before it needs a column
// never fails for that column.
struct SealedSearchRow {
  std::expected<std::string, StoreError> id = std::string();
  std::expected<std::int64_t, StoreError> type = 0;
  std::expected<Bytes, StoreError> content = Bytes();
  std::expected<std::optional<Bytes>, StoreError> title = std::nullopt;
  std::expected<std::int64_t, StoreError> visibility = 0;
  std::expected<std::int64_t, StoreError> rowid = 0;
};
SealedSearchRow read_sealed_row(const Statement& row);

// The entry of a row, or none when the row is skipped (logged when `report`); a column's read
// failure ends it.
std::expected<std::optional<SearchEntry>, StoreError> open_search_row(const SealedSearchRow& row,
                                                                      const ContentCipher& cipher, bool report = true);

// One row of kSearchRowColumns read and opened on the spot.
std::expected<std::optional<SearchEntry>, StoreError> read_search_row(const Statement& row,
                                                                      const ContentCipher& cipher);

}  // namespace qm
