#include "core/store/statement_run.h"

#include "core/store/sqlite.h"

namespace qm {

std::expected<std::int64_t, StoreError> run_changes(Connection& db, std::string_view sql, const SqlValues& values) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind(values); !bound) return std::unexpected(bound.error());
  if (auto done = stmt->run(); !done) return std::unexpected(done.error());
  return db.changes();
}

std::expected<std::uint64_t, StoreError> run_count(Connection& db, std::string_view sql, const SqlValues& values) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind(values); !bound) return std::unexpected(bound.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(StoreError::database("query returned no rows"));
  auto count = stmt->integer(0);
  if (!count) return std::unexpected(count.error());
  return *count < 0 ? 0 : static_cast<std::uint64_t>(*count);
}

std::expected<bool, StoreError> has_row(Connection& db, std::string_view sql, const SqlValues& values) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind(values); !bound) return std::unexpected(bound.error());
  return stmt->step();
}

}  // namespace qm
