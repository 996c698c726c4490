#pragma once

#include <expected>

#include "base/store_error.h"

namespace qm {

class Connection;

// "BEGIN DEFERRED" ... "COMMIT"; leaving without a commit rolls back with "ROLLBACK".
class Transaction {
 public:
  static std::expected<Transaction, StoreError> begin(Connection& db);
  Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  std::expected<void, StoreError> commit();

 private:
  explicit Transaction(Connection& db) : db_(&db) {}
  Connection* db_;
};

}  // namespace qm
