#include "base/data_dir.h"

#include <cstdlib>

#include "base/home_dir.h"

namespace qm {

namespace {

constexpr const char* kFolderName = "Quillmere";

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

std::expected<std::filesystem::path, std::string> data_dir() {
  if (const char* local = environment("LOCALAPPDATA")) return std::filesystem::path(local) / kFolderName;
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* xdg = environment("XDG_DATA_HOME"); xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / kFolderName;
  auto home = home_dir();
  if (!home) return std::unexpected(std::string(kNoDataDirMessage));
  return *home / ".local" / "share" / kFolderName;
}

}  // namespace qm
