#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "core/crypto/master_key.h"
#include "core/crypto/startup_paths.h"
#include "base/store_error.h"

namespace qm {

// Settles the run's master key once: unwraps "master.key"; makes a new key on a fresh profile;
// and when the key is missing, or its data cannot be unwrapped for this user, while encrypted
// data exists, moves that data aside (never deleting it) and starts afresh with a new key.
//
// For start-up: a key means the store can be opened; recovered_data_folder() then tells whether
// the old history was moved aside (and where, to tell the user). An error is fatal for the start
// and its text() is the reason to show; the history has not been moved then: a key file that
// cannot be read, a data protection that fails to unwrap for a reason of its own (access denied,
// service unavailable: "crypto: <path>: cannot unwrap the master key: <error>") or cannot wrap a
// new key all leave the data folder as it was.
class MasterKeyStore {
 public:
  explicit MasterKeyStore(std::shared_ptr<StartupPaths> paths);

  // The key; the first success is cached and later calls return it at once.
  std::expected<MasterKey, StoreError> load_or_create();

  // The folder unreadable data was moved into by this process, if any.
  std::optional<std::filesystem::path> recovered_data_folder() const;
  bool data_set_aside() const;

 private:
  std::expected<MasterKey, StoreError> settle();
  std::expected<bool, StoreError> encrypted_data_exists() const;

  std::shared_ptr<StartupPaths> paths_;
  mutable std::mutex mutex_;
  std::optional<MasterKey> cached_;
};

}  // namespace qm
