#pragma once

#include <string_view>

#include "base/store_error.h"

struct sqlite3;

namespace qm {

// The connection's last error as a store error, from its own message, or `message` when given
// (an error text a call handed back itself). A full disk says kDiskFullMessage: SQLite reports it
// as "database or disk is full", or, when it cannot grow the write-ahead log's shared-memory file,
// as "disk I/O error", which reads like damage.
StoreError database_error(sqlite3* db, const char* message = nullptr);

}  // namespace qm
