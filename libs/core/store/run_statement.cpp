#include "core/store/run_statement.h"

#include <sqlite3.h>

#include "core/store/sqlite.h"

namespace qm {

namespace {

std::expected<Statement, StoreError> bound(Connection& db, std::string_view sql, const SqlValues& values) {
  auto statement = db.prepare(sql);
  if (!statement) return statement;
  if (auto ok = statement->bind(values); !ok) return std::unexpected(ok.error());
  return statement;
}

}  // namespace

std::expected<std::int64_t, StoreError> run_change(Connection& db, std::string_view sql, const SqlValues& values) {
  auto statement = bound(db, sql, values);
  if (!statement) return std::unexpected(statement.error());
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  return sqlite3_changes64(db.raw());
}

std::expected<bool, StoreError> has_row(Connection& db, std::string_view sql, const SqlValues& values) {
  auto statement = bound(db, sql, values);
  if (!statement) return std::unexpected(statement.error());
  return statement->step();
}

std::expected<std::int64_t, StoreError> single_integer(Connection& db, std::string_view sql, const SqlValues& values) {
  auto statement = bound(db, sql, values);
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(StoreError::database("query returned no rows"));
  return statement->integer(0);
}

}  // namespace qm
