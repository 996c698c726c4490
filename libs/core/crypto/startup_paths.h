#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "core/crypto/data_protection.h"

namespace qm {

// Start-up's record of the data folder's paths. The master-key helpers fill in the recovery
// folder and the set-aside flag; start-up reads them afterwards to tell the user.
class StartupPaths {
 public:
  StartupPaths(std::filesystem::path data_dir, std::shared_ptr<const DataProtection> protection);

  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::filesystem::path& master_key_path() const { return master_key_; }
  std::filesystem::path database_path() const { return data_dir_ / "quillmere.db"; }
  std::filesystem::path blobs_dir() const { return data_dir_ / "blobs"; }
  const DataProtection& protection() const { return *protection_; }

  std::optional<std::filesystem::path> recovered_data_folder() const;
  bool data_set_aside() const { return set_aside_.load(); }
  void record_set_aside(const std::filesystem::path& folder);

 private:
  std::filesystem::path data_dir_;
  std::filesystem::path master_key_;
  std::shared_ptr<const DataProtection> protection_;
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> recovered_;
  std::atomic<bool> set_aside_{false};
};

}  // namespace qm
