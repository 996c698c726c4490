#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/store_error.h"
#include "core/store/db/sql_value.h"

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
  bool is_text(int index) const;
  bool is_blob(int index) const;

  std::expected<std::int64_t, StoreError> integer(int index) const;
  std::expected<std::optional<std::int64_t>, StoreError> opt_integer(int index) const;
  std::expected<bool, StoreError> flag(int index) const;  // any non-zero integer is true
  std::expected<std::string, StoreError> text(int index) const;
  std::expected<std::optional<std::string>, StoreError> opt_text(int index) const;
  // The views live until the next step or reset.
  std::expected<std::string_view, StoreError> text_view(int index) const;
  std::expected<ByteView, StoreError> blob(int index) const;
  std::expected<std::optional<ByteView>, StoreError> opt_blob(int index) const;
  // As blob and opt_blob, copied out for values kept past the row.
  std::expected<Bytes, StoreError> blob_bytes(int index) const;
  std::expected<std::optional<Bytes>, StoreError> opt_blob_bytes(int index) const;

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

}  // namespace qm
