#pragma once

#include <string_view>

#include "base/store_error.h"

struct sqlite3;

namespace qm {

// A full disk, told as what it is: SQLite reports it as "database or disk is full", or, when it
// cannot grow the write-ahead log's shared-memory file, as "disk I/O error", which reads like
// damage. Nothing is wrong with the data; it goes on once there is space again.
inline constexpr std::string_view kDiskFullMessage =
    "the disk is full; free some space on the disk of the data folder and try again";

// The connection's last error as a store error, from its own message, or `message` when given
// (an error text a call handed back itself).
StoreError database_error(sqlite3* db, const char* message = nullptr);

}  // namespace qm
