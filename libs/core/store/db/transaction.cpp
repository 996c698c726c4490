#include "core/store/db/transaction.h"

#include "base/expected_macros.h"
#include "core/store/db/connection.h"

namespace qm {

std::expected<Transaction, StoreError> Transaction::begin(Connection& db) {
  QM_TRY(db.execute_batch("BEGIN DEFERRED"));
  return Transaction(db);
}

Transaction::~Transaction() {
  if (db_ && db_->in_transaction()) (void)db_->execute_batch("ROLLBACK");
}

std::expected<void, StoreError> Transaction::commit() {
  Connection* db = db_;
  db_ = nullptr;
  if (auto done = db->execute_batch("COMMIT"); !done) {
    if (db->in_transaction()) (void)db->execute_batch("ROLLBACK");
    return std::unexpected(done.error());
  }
  return {};
}

}  // namespace qm
