#include "os/os_root.h"

#include <cstdlib>

namespace qm::os {

std::filesystem::path os_root() {
  if (const char* root = std::getenv("QUILLMERE_OS_ROOT"); root && *root) return root;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return std::filesystem::path(state) / "quillmere-os";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state" / "quillmere-os";
}

}  // namespace qm::os
