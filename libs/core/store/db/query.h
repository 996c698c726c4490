#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/expected_macros.h"
#include "base/store_error.h"
#include "core/store/db/sql_value.h"
#include "core/store/db/statement.h"

namespace qm {

class Connection;

// The statement helpers of the store: each prepares its text, binds the values in order and
// steps; a failure of any step is its error. They run on a connection whose caller holds the
// store lock.

// A statement text. A fixed text run often may be marked `cached`: the connection then keeps it
// prepared for the next call. A text assembled per call is never cached.
struct Sql {
  Sql(std::string_view text) : text(text) {}
  Sql(const std::string& text) : text(text) {}
  Sql(const char* text) : text(text) {}
  std::string_view text;
  bool cached = false;
};
inline Sql cached(std::string_view text) {
  Sql sql(text);
  sql.cached = true;
  return sql;
}

// The statement prepared, or prepared and bound, ready to step.
std::expected<Statement, StoreError> prepare_statement(Connection& db, Sql sql);
std::expected<Statement, StoreError> prepare_bound(Connection& db, Sql sql, const SqlValues& values);

// Runs the statement to the end; the number of rows it changed.
std::expected<std::int64_t, StoreError> run_changes(Connection& db, Sql sql, const SqlValues& values);

// Column 0 of the single row of a counting statement; a negative count reads as 0.
std::expected<std::uint64_t, StoreError> run_count(Connection& db, Sql sql, const SqlValues& values);

// True when the statement yields a row.
std::expected<bool, StoreError> has_row(Connection& db, Sql sql, const SqlValues& values);

// What a row reader makes of a row: the reader returns std::expected<T, StoreError>. A reader
// copies what it keeps; a blob's view ends with the row.
template <typename Read>
using RowOf = typename std::invoke_result_t<Read&, const Statement&>::value_type;

// Hands every row to `visit` (returning std::expected<void, StoreError>); the first failure ends
// the loop.
template <typename Visit>
std::expected<void, StoreError> for_each_row(Connection& db, Sql sql, const SqlValues& values, Visit&& visit) {
  QM_ASSIGN_OR_RETURN(auto statement, prepare_bound(db, sql, values));
  for (;;) {
    QM_ASSIGN_OR_RETURN(bool row, statement.step());
    if (!row) return {};
    QM_TRY(visit(static_cast<const Statement&>(statement)));
  }
}

// The first row as `read` reads it; none when the statement yields no row.
template <typename Read>
std::expected<std::optional<RowOf<Read>>, StoreError> query_one(Connection& db, Sql sql, const SqlValues& values,
                                                                Read&& read) {
  QM_ASSIGN_OR_RETURN(auto statement, prepare_bound(db, sql, values));
  QM_ASSIGN_OR_RETURN(bool row, statement.step());
  if (!row) return std::optional<RowOf<Read>>{};
  QM_ASSIGN_OR_RETURN(auto value, read(static_cast<const Statement&>(statement)));
  return std::optional<RowOf<Read>>{std::move(value)};
}

// Runs a statement with a RETURNING clause to its end; its first returned row as `read` reads it,
// or none when it returned no row.
template <typename Read>
std::expected<std::optional<RowOf<Read>>, StoreError> run_returning(Connection& db, Sql sql, const SqlValues& values,
                                                                    Read&& read) {
  QM_ASSIGN_OR_RETURN(auto statement, prepare_bound(db, sql, values));
  QM_ASSIGN_OR_RETURN(bool row, statement.step());
  if (!row) return std::optional<RowOf<Read>>{};
  QM_ASSIGN_OR_RETURN(auto value, read(static_cast<const Statement&>(statement)));
  QM_TRY(statement.run());
  return std::optional<RowOf<Read>>{std::move(value)};
}

// Every row as `read` reads it, in order.
template <typename Read>
std::expected<std::vector<RowOf<Read>>, StoreError> query_rows(Connection& db, Sql sql, const SqlValues& values,
                                                               Read&& read) {
  std::vector<RowOf<Read>> rows;
  QM_TRY(for_each_row(db, sql, values, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto value, read(row));
    rows.push_back(std::move(value));
    return {};
  }));
  return rows;
}

// Prepares the statement once and runs it to the end for each item in turn, bound to the values
// `values_of(item)` gives; the first failure ends the loop.
template <typename Items, typename ValuesOf>
std::expected<void, StoreError> run_for_each(Connection& db, Sql sql, const Items& items, ValuesOf&& values_of) {
  QM_ASSIGN_OR_RETURN(auto statement, prepare_statement(db, sql));
  for (const auto& item : items) {
    statement.reset();
    QM_TRY(statement.bind(values_of(item)));
    QM_TRY(statement.run());
  }
  return {};
}

}  // namespace qm
