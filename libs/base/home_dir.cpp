#include "base/home_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qm {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

}  // namespace qm
