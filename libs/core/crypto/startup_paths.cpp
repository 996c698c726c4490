#include "core/crypto/startup_paths.h"

#include <cstdlib>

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

fs::path default_data_dir() {
  auto nonempty = [](const char* name) -> const char* {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
  };
  if (const char* local = nonempty("LOCALAPPDATA")) return fs::path(local) / "Quillmere";
  if (const char* xdg = nonempty("XDG_DATA_HOME")) return fs::path(xdg) / "Quillmere";
  const char* home = nonempty("HOME");
  return fs::path(home ? home : ".") / ".local" / "share" / "Quillmere";
}

}  // namespace qm
