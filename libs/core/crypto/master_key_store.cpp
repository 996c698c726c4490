#include "core/crypto/master_key_store.h"

#include <algorithm>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/expected_macros.h"
#include "base/platform_error.h"
#include "core/crypto/crypto_log.h"
#include "core/crypto/data_folder.h"

namespace qm {

namespace fs = std::filesystem;

MasterKeyStore::MasterKeyStore(std::shared_ptr<StartupPaths> paths) : paths_(std::move(paths)) {}

std::optional<fs::path> MasterKeyStore::recovered_data_folder() const { return paths_->recovered_data_folder(); }

bool MasterKeyStore::data_set_aside() const { return paths_->data_set_aside(); }

std::expected<MasterKey, StoreError> MasterKeyStore::load_or_create() {
  std::lock_guard lock(mutex_);
  if (cached_) return *cached_;
  auto key = settle();
  if (key) cached_ = *key;
  return key;
}

std::expected<MasterKey, StoreError> MasterKeyStore::settle() {
  QM_TRY(create_data_folders(paths_->data_dir()));
  const fs::path& key_file = paths_->master_key_path();

  auto wrapped = read_file(key_file);
  if (wrapped) {
    auto unwrapped = paths_->protection().dpapi_unprotect(ByteView(*wrapped));
    if (!unwrapped) {
      std::string line = fmt::format("{}: cannot unwrap the master key: {}", key_file.string(),
                                     platform_error_text(unwrapped.error()));
      crypto_log().error("{}", line);
      if (is_unreadable_wrapped_data(unwrapped.error())) return set_aside_unreadable_data(*paths_);
      // The service failed, not the key: the same file may unwrap at the next start, so the
      // history stays where it is and this start ends.
      return std::unexpected(StoreError::crypto(std::move(line)));
    }
    if (unwrapped->size() != MasterKey::kSize) {
      crypto_log().error("{}: unwrapped master key has {} bytes instead of {}", key_file.string(),
                         unwrapped->size(), MasterKey::kSize);
      std::fill(unwrapped->begin(), unwrapped->end(), 0);
      return set_aside_unreadable_data(*paths_);
    }
    MasterKey key;
    std::copy(unwrapped->begin(), unwrapped->end(), key.bytes.begin());
    std::fill(unwrapped->begin(), unwrapped->end(), 0);
    return key;
  }
  // A key file that exists but cannot be read (locked, no permission) must never move data.
  if (wrapped.error() != std::errc::no_such_file_or_directory) return std::unexpected(StoreError::io(wrapped.error()));

  QM_ASSIGN_OR_RETURN(auto data, encrypted_data_exists());
  if (data) {
    crypto_log().warn("master key is missing; preserving existing encrypted data for recovery");
    return set_aside_unreadable_data(*paths_);
  }
  crypto_log().info("{}: creating a new master key", key_file.string());
  return create_master_key(*paths_);
}

std::expected<bool, StoreError> MasterKeyStore::encrypted_data_exists() const {
  fs::path db = paths_->database_path();
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path file = db;
    file += suffix;
    std::error_code ec;
    bool found = fs::exists(file, ec);
    if (ec) return std::unexpected(StoreError::io(ec));
    if (found) return true;
  }
  std::error_code ec;
  fs::directory_iterator it(paths_->blobs_dir(), ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  return it != fs::directory_iterator();
}

}  // namespace qm
