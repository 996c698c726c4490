#include "os/simulated/state_folders.h"

#include "base/bytes.h"
#include "base/expected_macros.h"
#include "base/private_files.h"

namespace qm::os {

namespace fs = std::filesystem;

std::expected<void, std::error_code> make_private_folder(const fs::path& folder) {
  fs::path at;
  for (const auto& part : folder) {
    at /= part;
    std::error_code ec;
    if (fs::is_directory(at, ec)) continue;
    QM_TRY(create_private_folder(at));
  }
  return {};
}

fs::path user_state_folder(const fs::path& root, std::string_view user) {
  const bool plain = !user.empty() && user != "." && user != ".." && user.find('/') == std::string_view::npos &&
                     user.find('\0') == std::string_view::npos;
  return root / "users" / (plain ? std::string(user) : "x-" + hex_lower(as_bytes(user)));
}

fs::path machine_state_folder(const fs::path& root) { return root / "machine"; }

}  // namespace qm::os
