#include "core/store/db/schema.h"

#include <string_view>

#include "base/expected_macros.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"

namespace qm {

namespace {

constexpr std::string_view kUpdateCheckTable =
    "CREATE TABLE IF NOT EXISTS update_check (id INTEGER PRIMARY KEY CHECK (id = 1), last_success_ms INTEGER, "
    "latest_seen_ms INTEGER)";

}  // namespace

std::expected<std::int64_t, StoreError> read_schema_version(Connection& db) {
  QM_ASSIGN_OR_RETURN(auto version,
                      query_one(db, "PRAGMA user_version", {}, [](const Statement& row) { return row.integer(0); }));
  if (!version) return std::unexpected(StoreError::database("query returned no rows"));
  return *version;
}

std::expected<void, StoreError> ensure_update_check_table(Connection& db) {
  return db.execute_batch(kUpdateCheckTable);
}

}  // namespace qm
