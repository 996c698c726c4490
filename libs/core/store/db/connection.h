#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/store_error.h"
#include "core/store/db/statement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

class ShortWordIndex;

// Where the search table of a connection stands. It is complete once a rebuild filled it; while a
// rebuild runs beside the connection (on a connection of its own), the upkeep only notes which
// search rows it would have changed, and the rebuild brings them up to date when it hands its
// table over. Until the table is complete, searches read the clips themselves.
struct SearchIndexState {
  bool complete = false;
  bool building = false;
  std::vector<std::int64_t> touched;  // rowids whose search row changed during the rebuild
  bool emptied = false;               // every search row was removed during the rebuild
  // SQLite's data_version when the table became complete: another connection's commit since
  // (which the table does not follow) moves it, and the table's snapshot is not written then.
  std::int64_t complete_at_version = -1;
};

// The one connection of the store. Not thread-safe: the store lock guards it.
class Connection {
 public:
  // How long a statement waits for a database that another connection has locked.
  static constexpr int kBusyTimeoutMs = 5000;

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
  // The short-word index of the search table, which lives with the table in this connection.
  ShortWordIndex& short_words() { return *short_words_; }
  SearchIndexState& search_index() { return search_index_; }

  sqlite3* raw() const { return db_; }

 private:
  friend class Statement;
  explicit Connection(sqlite3* db);
  void close();
  void give_back(sqlite3_stmt* stmt);

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> cache_;  // statements not in use
  std::unique_ptr<ShortWordIndex> short_words_;
  SearchIndexState search_index_;
};

}  // namespace qm
