#pragma once

#include <filesystem>
#include <memory>
#include <expected>
#include <mutex>
#include <string_view>

#include "base/clock.h"
#include "base/store_error.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/connection.h"

namespace qm {

// What every store operation works on: the one connection to "quillmere.db", the one lock that
// guards it, the content cipher and the clock. The store object (SqliteClipStore) is this
// database published through the ClipStore interface. Operations are free functions over
// `ClipDatabase&`; they take the lock once through `lock()` and hand the locked connection to
// the shared building blocks, which never lock again.
class ClipDatabase {
 public:
  // The held store lock with what an operation works on.
  class Locked {
   public:
    Connection& db() { return *db_; }
    const ContentCipher& cipher() const { return *cipher_; }
    const Clock& clock() const { return *clock_; }

   private:
    friend class ClipDatabase;
    Locked(std::unique_lock<std::mutex> lock, Connection& db, const ContentCipher& cipher, const Clock& clock)
        : lock_(std::move(lock)), db_(&db), cipher_(&cipher), clock_(&clock) {}
    std::unique_lock<std::mutex> lock_;
    Connection* db_;
    const ContentCipher* cipher_;
    const Clock* clock_;
  };

  ClipDatabase(Connection db, std::shared_ptr<const ContentCipher> cipher, std::shared_ptr<const Clock> clock,
               std::filesystem::path database_path);
  ClipDatabase(const ClipDatabase&) = delete;
  ClipDatabase& operator=(const ClipDatabase&) = delete;

  Locked lock();
  const ContentCipher& cipher() const { return *cipher_; }
  const std::shared_ptr<const ContentCipher>& shared_cipher() const { return cipher_; }
  const Clock& clock() const { return *clock_; }
  const std::filesystem::path& database_path() const;
  // The folder beside the database that holds the payload files.
  std::filesystem::path blobs_dir() const { return database_path_.parent_path() / "blobs"; }

 private:
  std::shared_ptr<const ContentCipher> cipher_;
  std::shared_ptr<const Clock> clock_;
  std::filesystem::path database_path_;
  std::mutex mutex_;
  Connection db_;
};

// Whether a clip row with this id exists; on a connection whose caller holds the store lock.
std::expected<bool, StoreError> clip_exists(Connection& db, std::string_view id_text);

}  // namespace qm
