#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "core/store/sql_value.h"
#include "core/store/store_error.h"

namespace qm {

class Connection;

// One-shot statements on a connection whose caller holds the store lock: prepared, bound with
// the values in order, and stepped.

// Runs a change; the number of rows it changed.
std::expected<std::int64_t, StoreError> run_change(Connection& db, std::string_view sql, const SqlValues& values);
// True when the statement yields a row.
std::expected<bool, StoreError> has_row(Connection& db, std::string_view sql, const SqlValues& values);
// Column 0 of the first row as an integer; a missing row is a database failure.
std::expected<std::int64_t, StoreError> single_integer(Connection& db, std::string_view sql, const SqlValues& values);

}  // namespace qm
