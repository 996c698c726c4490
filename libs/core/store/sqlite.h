#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/expected_macros.h"
#include "base/store_error.h"
#include "core/store/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

class Connection;

// A prepared statement. Column readers are strict about the stored type, as the store's readers
// must be: reading text where an integer is stored is a database failure, not a silent zero.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  // Binds value i to parameter i (from 1); the statement must have exactly as many parameters.
  std::expected<void, StoreError> bind(std::span<const SqlValue> values);
  std::expected<void, StoreError> bind(std::initializer_list<SqlValue> values) {
    return bind(std::span<const SqlValue>(values.begin(), values.size()));
  }
  // True when a row is ready; false when the statement is done.
  std::expected<bool, StoreError> step();
  // Steps to the end, ignoring rows.
  std::expected<void, StoreError> run();
  // Makes the statement ready to be bound and run again.
  void reset();

  int column_count() const;
  std::string_view column_name(int index) const;
  bool is_null(int index) const;

  std::expected<std::int64_t, StoreError> integer(int index) const;
  std::expected<std::optional<std::int64_t>, StoreError> opt_integer(int index) const;
  std::expected<bool, StoreError> flag(int index) const;  // any non-zero integer is true
  std::expected<std::string, StoreError> text(int index) const;
  std::expected<std::optional<std::string>, StoreError> opt_text(int index) const;
  // The view lives until the next step or reset.
  std::expected<ByteView, StoreError> blob(int index) const;
  std::expected<std::optional<ByteView>, StoreError> opt_blob(int index) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, Connection* cache_owner) : stmt_(stmt), cache_owner_(cache_owner) {}
  void release();
  StoreError error() const;
  std::optional<StoreError> check_type(int index, int wanted, bool null_ok) const;

  sqlite3_stmt* stmt_ = nullptr;
  Connection* cache_owner_ = nullptr;  // set for cached statements: handed back, not finalised
};

// Binds `values` to the statement in order (the store's one binder for assembled statements).
std::expected<void, StoreError> bind_value_params(Statement& statement, std::span<const SqlValue> values);

// The one connection of the store. Not thread-safe: the store lock guards it.
class Connection {
 public:
  // Opens the file for reading and writing, creating it when missing.
  static std::expected<Connection, StoreError> open(const std::filesystem::path& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();

  std::expected<void, StoreError> execute_batch(std::string_view sql);
  std::expected<Statement, StoreError> prepare(std::string_view sql);
  // As prepare, keeping the statement for the next call with the same text.
  std::expected<Statement, StoreError> prepare_cached(std::string_view sql);
  std::int64_t last_insert_rowid() const;
  // Rows changed by the last finished INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  bool in_transaction() const;
  std::string error_message() const;

  sqlite3* raw() const { return db_; }

 private:
  friend class Statement;
  explicit Connection(sqlite3* db) : db_(db) {}
  void close();
  void give_back(sqlite3_stmt* stmt);

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> cache_;  // statements not in use
};

// Prepares the statement, binds the values and hands every row to `visit` (a function of the
// statement returning std::expected<void, StoreError>); the first failure ends the loop.
template <typename Visit>
std::expected<void, StoreError> for_each_row(Connection& db, std::string_view sql, std::span<const SqlValue> values,
                                             Visit&& visit) {
  QM_ASSIGN_OR_RETURN(auto statement, db.prepare(sql));
  QM_TRY(statement.bind(values));
  for (;;) {
    QM_ASSIGN_OR_RETURN(auto row, statement.step());
    if (!row) return {};
    QM_TRY(visit(static_cast<const Statement&>(statement)));
  }
}

// "BEGIN DEFERRED" ... "COMMIT"; leaving without a commit rolls back with "ROLLBACK".
class Transaction {
 public:
  static std::expected<Transaction, StoreError> begin(Connection& db);
  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  std::expected<void, StoreError> commit();

 private:
  explicit Transaction(Connection& db) : db_(&db) {}
  Connection* db_;
};

}  // namespace qm
