#include "core/store/db/search_scan.h"

#include <sqlite3.h>

#include <string>

#include "core/crypto/content_cipher.h"
#include "core/store/db/connection.h"
#include "core/store/db/database_error.h"
#include "core/store/db/search_row.h"

namespace qm {

namespace {

constexpr int kColumns = 5;

std::string value_text(sqlite3_value* v) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
}

Bytes value_bytes(sqlite3_value* v) {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(v));
  return data ? Bytes(data, data + sqlite3_value_bytes(v)) : Bytes();
}

// The clip's columns as the rebuild reads them; a value of a type the rebuild's reader refuses
// leaves the row without a search text.
std::optional<SealedSearchRow> sealed_row(sqlite3_value** argv) {
  auto is = [&](int i, int type) { return sqlite3_value_type(argv[i]) == type; };
  if (!is(0, SQLITE_TEXT) || !is(1, SQLITE_INTEGER) || !is(2, SQLITE_BLOB) || !is(3, SQLITE_INTEGER)) return std::nullopt;
  if (!is(4, SQLITE_BLOB) && !is(4, SQLITE_NULL)) return std::nullopt;
  SealedSearchRow row;
  row.id = value_text(argv[0]);
  row.type = sqlite3_value_int64(argv[1]);
  row.content = value_bytes(argv[2]);
  row.visibility = sqlite3_value_int64(argv[3]);
  if (is(4, SQLITE_BLOB)) row.title = std::optional<Bytes>(value_bytes(argv[4]));
  return row;
}

void search_holds(sqlite3_context* context, int argc, sqlite3_value** argv) {
  const auto& cipher = *static_cast<const ContentCipher*>(sqlite3_user_data(context));
  auto row = sealed_row(argv);
  auto entry = row ? open_search_row(*row, cipher, false) : std::expected<std::optional<SearchEntry>, StoreError>();
  if (!entry || !*entry) return sqlite3_result_int(context, 0);
  const std::string& text = (*entry)->text;
  for (int i = kColumns; i < argc; ++i) {
    const auto* word = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
    if (!word) return sqlite3_result_int(context, 0);
    std::string_view needle(word, static_cast<std::size_t>(sqlite3_value_bytes(argv[i])));
    if (text.find(needle) == std::string::npos) return sqlite3_result_int(context, 0);
  }
  sqlite3_result_int(context, 1);
}

}  // namespace

std::expected<void, StoreError> register_search_scan(Connection& db, const ContentCipher& cipher) {
  const std::string name(kSearchScanFunction);
  int rc = sqlite3_create_function_v2(db.raw(), name.c_str(), -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      const_cast<ContentCipher*>(&cipher), search_holds, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(database_error(db.raw()));
  return {};
}

}  // namespace qm
