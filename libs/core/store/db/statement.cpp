#include "core/store/db/statement.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "base/expected_macros.h"
#include "core/store/db/connection.h"
#include "core/store/db/database_error.h"

namespace qm {

namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_), cache_owner_(other.cache_owner_) {
  other.stmt_ = nullptr;
  other.cache_owner_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    stmt_ = other.stmt_;
    cache_owner_ = other.cache_owner_;
    other.stmt_ = nullptr;
    other.cache_owner_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (!stmt_) return;
  if (cache_owner_)
    cache_owner_->give_back(stmt_);
  else
    sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  cache_owner_ = nullptr;
}

StoreError Statement::error() const { return database_error(sqlite3_db_handle(stmt_)); }

std::expected<void, StoreError> Statement::bind(std::span<const SqlValue> values) {
  int wanted = sqlite3_bind_parameter_count(stmt_);
  if (static_cast<std::size_t>(wanted) != values.size())
    return std::unexpected(StoreError::database(
        fmt::format("wrong number of parameters passed to query: got {}, needed {}", values.size(), wanted)));
  for (std::size_t i = 0; i < values.size(); ++i) {
    int at = static_cast<int>(i + 1);
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, SqlValue::Null>)
            return sqlite3_bind_null(stmt_, at);
          else if constexpr (std::is_same_v<T, std::int64_t>)
            return sqlite3_bind_int64(stmt_, at, v);
          else if constexpr (std::is_same_v<T, double>)
            return sqlite3_bind_double(stmt_, at, v);
          else if constexpr (std::is_same_v<T, std::string>)
            return sqlite3_bind_text64(stmt_, at, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          else if (v.empty())
            return sqlite3_bind_zeroblob(stmt_, at, 0);
          else
            return sqlite3_bind_blob64(stmt_, at, v.data(), v.size(), SQLITE_TRANSIENT);
        },
        values[i].value);
    if (rc != SQLITE_OK) return std::unexpected(error());
  }
  return {};
}

std::expected<void, StoreError> bind_value_params(Statement& statement, std::span<const SqlValue> values) {
  return statement.bind(values);
}

std::expected<bool, StoreError> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error());
}

std::expected<void, StoreError> Statement::run() {
  for (;;) {
    QM_ASSIGN_OR_RETURN(auto row, step());
    if (!row) return {};
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? std::string_view(name) : std::string_view();
}

bool Statement::is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }
bool Statement::is_text(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_TEXT; }
bool Statement::is_blob(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_BLOB; }

std::optional<StoreError> Statement::check_type(int index, int wanted, bool null_ok) const {
  if (index < 0 || index >= column_count()) return StoreError::database(fmt::format("invalid column index: {}", index));
  int type = sqlite3_column_type(stmt_, index);
  if (type == wanted || (null_ok && type == SQLITE_NULL)) return std::nullopt;
  return StoreError::database(
      fmt::format("invalid column type {} at index: {}, name: {}", type_name(type), index, column_name(index)));
}

std::expected<std::int64_t, StoreError> Statement::integer(int index) const {
  if (auto bad = check_type(index, SQLITE_INTEGER, false)) return std::unexpected(*bad);
  return sqlite3_column_int64(stmt_, index);
}

std::expected<std::optional<std::int64_t>, StoreError> Statement::opt_integer(int index) const {
  if (auto bad = check_type(index, SQLITE_INTEGER, true)) return std::unexpected(*bad);
  if (is_null(index)) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{sqlite3_column_int64(stmt_, index)};
}

std::expected<bool, StoreError> Statement::flag(int index) const {
  QM_ASSIGN_OR_RETURN(auto v, integer(index));
  return v != 0;
}

std::expected<std::string, StoreError> Statement::text(int index) const {
  if (auto bad = check_type(index, SQLITE_TEXT, false)) return std::unexpected(*bad);
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::expected<std::string_view, StoreError> Statement::text_view(int index) const {
  if (auto bad = check_type(index, SQLITE_TEXT, false)) return std::unexpected(*bad);
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::expected<std::optional<std::string>, StoreError> Statement::opt_text(int index) const {
  if (auto bad = check_type(index, SQLITE_TEXT, true)) return std::unexpected(*bad);
  if (is_null(index)) return std::optional<std::string>{};
  QM_ASSIGN_OR_RETURN(auto v, text(index));
  return std::optional<std::string>{std::move(v)};
}

std::expected<ByteView, StoreError> Statement::blob(int index) const {
  if (auto bad = check_type(index, SQLITE_BLOB, false)) return std::unexpected(*bad);
  auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  return ByteView(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::expected<std::optional<ByteView>, StoreError> Statement::opt_blob(int index) const {
  if (auto bad = check_type(index, SQLITE_BLOB, true)) return std::unexpected(*bad);
  if (is_null(index)) return std::optional<ByteView>{};
  QM_ASSIGN_OR_RETURN(auto v, blob(index));
  return std::optional<ByteView>{v};
}

std::expected<Bytes, StoreError> Statement::blob_bytes(int index) const {
  QM_ASSIGN_OR_RETURN(auto v, blob(index));
  return Bytes(v.begin(), v.end());
}

std::expected<std::optional<Bytes>, StoreError> Statement::opt_blob_bytes(int index) const {
  QM_ASSIGN_OR_RETURN(auto v, opt_blob(index));
  if (!v) return std::optional<Bytes>{};
  return std::optional<Bytes>{Bytes(v->begin(), v->end())};
}

}  // namespace qm
