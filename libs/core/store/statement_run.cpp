#include "core/store/statement_run.h"

#include "base/expected_macros.h"
#include "core/store/sqlite.h"

namespace qm {

std::expected<std::int64_t, StoreError> run_changes(Connection& db, std::string_view sql, const SqlValues& values) {
  QM_ASSIGN_OR_RETURN(auto stmt, db.prepare(sql));
  QM_TRY(stmt.bind(values));
  QM_TRY(stmt.run());
  return db.changes();
}

std::expected<std::uint64_t, StoreError> run_count(Connection& db, std::string_view sql, const SqlValues& values) {
  QM_ASSIGN_OR_RETURN(auto stmt, db.prepare(sql));
  QM_TRY(stmt.bind(values));
  QM_ASSIGN_OR_RETURN(auto row, stmt.step());
  if (!row) return std::unexpected(StoreError::database("query returned no rows"));
  QM_ASSIGN_OR_RETURN(auto count, stmt.integer(0));
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::expected<bool, StoreError> has_row(Connection& db, std::string_view sql, const SqlValues& values) {
  QM_ASSIGN_OR_RETURN(auto stmt, db.prepare(sql));
  QM_TRY(stmt.bind(values));
  return stmt.step();
}

}  // namespace qm
