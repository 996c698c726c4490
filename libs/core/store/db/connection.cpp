#include "core/store/db/connection.h"

#include <sqlite3.h>

#include "base/expected_macros.h"
#include "core/store/db/database_error.h"
#include "core/store/db/short_word_index.h"

namespace qm {

std::expected<Connection, StoreError> Connection::open(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    StoreError e = db ? database_error(db) : StoreError::database(sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return std::unexpected(e);
  }
  sqlite3_extended_result_codes(db, 1);
  // Another connection (a second process, a backup tool) may hold the file for a moment: wait for
  // it rather than lose the change.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return Connection(db);
}

Connection::Connection(sqlite3* db) : db_(db), short_words_(std::make_unique<ShortWordIndex>()) {}

Connection::Connection(Connection&& other) noexcept
    : db_(other.db_),
      cache_(std::move(other.cache_)),
      short_words_(std::move(other.short_words_)),
      search_index_(std::move(other.search_index_)) {
  other.db_ = nullptr;
  other.cache_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    cache_ = std::move(other.cache_);
    short_words_ = std::move(other.short_words_);
    search_index_ = std::move(other.search_index_);
    other.db_ = nullptr;
    other.cache_.clear();
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  for (auto& [text, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

std::expected<void, StoreError> Connection::execute_batch(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    StoreError e = database_error(db_, message);
    sqlite3_free(message);
    return std::unexpected(e);
  }
  return {};
}

std::expected<Statement, StoreError> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    return std::unexpected(database_error(db_));
  if (!stmt) return std::unexpected(StoreError::database("statement text holds no statement"));
  return Statement(stmt, nullptr);
}

std::expected<Statement, StoreError> Connection::prepare_cached(std::string_view sql) {
  if (auto it = cache_.find(sql); it != cache_.end()) {
    sqlite3_stmt* stmt = it->second;
    cache_.erase(it);
    return Statement(stmt, this);
  }
  QM_ASSIGN_OR_RETURN(auto fresh, prepare(sql));
  sqlite3_stmt* stmt = fresh.stmt_;
  fresh.stmt_ = nullptr;
  return Statement(stmt, this);
}

void Connection::give_back(sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  std::string text = sqlite3_sql(stmt);
  if (cache_.size() >= 16 || cache_.contains(text)) {
    sqlite3_finalize(stmt);
    return;
  }
  cache_.emplace(std::move(text), stmt);
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::string Connection::error_message() const { return sqlite3_errmsg(db_); }

}  // namespace qm
