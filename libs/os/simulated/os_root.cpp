#include "os/simulated/os_root.h"

#include <cstdlib>

#include "base/home_dir.h"

namespace qm::os {

std::filesystem::path os_root() {
  if (const char* root = std::getenv("QUILLMERE_OS_ROOT"); root && *root) return root;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return std::filesystem::path(state) / "quillmere-os";
  // Without any home folder the state stays beside the working folder rather than in a shared
  // one; start-up refuses to run without a data folder before it needs this state.
  return home_dir().value_or(".") / ".local" / "state" / "quillmere-os";
}

}  // namespace qm::os
