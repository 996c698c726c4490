#include "core/store/db/transaction.h"

#include "base/expected_macros.h"
#include "core/store/db/connection.h"
#include "core/store/db/short_word_index.h"

namespace qm {

std::expected<Transaction, StoreError> Transaction::begin(Connection& db) {
  // Takes the write lock at once, where the busy time-out can wait for another connection: a
  // deferred transaction that has read first gets "database is locked" at its first write
  // without waiting, so SQLite cannot deadlock two readers that both want to write.
  QM_TRY(db.execute_batch("BEGIN IMMEDIATE"));
  return Transaction(db);
}

Transaction::~Transaction() {
  if (!db_) return;
  if (db_->in_transaction()) (void)db_->execute_batch("ROLLBACK");
  db_->short_words().roll_back();
}

std::expected<void, StoreError> Transaction::commit() {
  Connection* db = db_;
  db_ = nullptr;
  if (auto done = db->execute_batch("COMMIT"); !done) {
    if (db->in_transaction()) (void)db->execute_batch("ROLLBACK");
    db->short_words().roll_back();
    return std::unexpected(done.error());
  }
  db->short_words().commit();
  return {};
}

}  // namespace qm
