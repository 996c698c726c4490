#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "core/store/sql_value.h"
#include "base/store_error.h"

namespace qm {

class Connection;

// Prepares one statement, binds its values, runs it to the end; the number of rows it changed.
// Runs on a connection whose caller holds the store lock.
std::expected<std::int64_t, StoreError> run_changes(Connection& db, std::string_view sql, const SqlValues& values);

// Column 0 of the single row of a counting statement; a negative count reads as 0.
std::expected<std::uint64_t, StoreError> run_count(Connection& db, std::string_view sql, const SqlValues& values);

// True when the statement yields a row.
std::expected<bool, StoreError> has_row(Connection& db, std::string_view sql, const SqlValues& values);

}  // namespace qm
