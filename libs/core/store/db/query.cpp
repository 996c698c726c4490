#include "core/store/db/query.h"

#include "base/expected_macros.h"
#include "core/store/db/connection.h"

namespace qm {

std::expected<Statement, StoreError> prepare_statement(Connection& db, Sql sql) {
  return sql.cached ? db.prepare_cached(sql.text) : db.prepare(sql.text);
}

std::expected<Statement, StoreError> prepare_bound(Connection& db, Sql sql, const SqlValues& values) {
  QM_ASSIGN_OR_RETURN(auto statement, prepare_statement(db, sql));
  QM_TRY(statement.bind(values));
  return statement;
}

std::expected<std::int64_t, StoreError> run_changes(Connection& db, Sql sql, const SqlValues& values) {
  QM_ASSIGN_OR_RETURN(auto statement, prepare_bound(db, sql, values));
  QM_TRY(statement.run());
  return db.changes();
}

std::expected<std::uint64_t, StoreError> run_count(Connection& db, Sql sql, const SqlValues& values) {
  QM_ASSIGN_OR_RETURN(auto statement, prepare_bound(db, sql, values));
  QM_ASSIGN_OR_RETURN(bool row, statement.step());
  if (!row) return std::unexpected(StoreError::database("query returned no rows"));
  QM_ASSIGN_OR_RETURN(auto count, statement.integer(0));
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::expected<bool, StoreError> has_row(Connection& db, Sql sql, const SqlValues& values) {
  QM_ASSIGN_OR_RETURN(auto statement, prepare_bound(db, sql, values));
  return statement.step();
}

}  // namespace qm
