#include "core/settings/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qm {

namespace {

constexpr const char* kFolderName = "Quillmere";

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::filesystem::path home_folder() {
  if (const char* home = environment("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return "/tmp";
}

}  // namespace

std::filesystem::path data_dir() {
  if (const char* local = environment("LOCALAPPDATA")) return std::filesystem::path(local) / kFolderName;
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* xdg = environment("XDG_DATA_HOME"); xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / kFolderName;
  return home_folder() / ".local" / "share" / kFolderName;
}

}  // namespace qm
