#include "core/crypto/startup_paths.h"

#include <utility>

namespace qm {

namespace fs = std::filesystem;

StartupPaths::StartupPaths(fs::path data_dir, std::shared_ptr<const DataProtection> protection)
    : data_dir_(std::move(data_dir)), master_key_(data_dir_ / "master.key"), protection_(std::move(protection)) {}

std::optional<fs::path> StartupPaths::recovered_data_folder() const {
  std::lock_guard lock(mutex_);
  return recovered_;
}

void StartupPaths::record_set_aside(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  recovered_ = folder;
  set_aside_ = true;
}

}  // namespace qm
