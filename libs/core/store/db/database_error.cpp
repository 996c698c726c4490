#include "core/store/db/database_error.h"

#include <sqlite3.h>

#include <string>

namespace qm {

StoreError database_error(sqlite3* db, const char* message) {
  switch (sqlite3_extended_errcode(db)) {
    case SQLITE_FULL:
    case SQLITE_IOERR_SHMSIZE:
      return StoreError::database(std::string(kDiskFullMessage));
    default:
      return StoreError::database(message ? message : sqlite3_errmsg(db));
  }
}

}  // namespace qm
