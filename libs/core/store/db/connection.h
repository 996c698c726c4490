#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/store_error.h"
#include "core/store/db/statement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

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

}  // namespace qm
