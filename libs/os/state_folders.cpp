#include "os/state_folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/bytes.h"

namespace qm::os {

namespace fs = std::filesystem;

std::expected<void, std::error_code> make_private_folder(const fs::path& folder) {
  fs::path at;
  for (const auto& part : folder) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::unexpected(ec ? ec : std::make_error_code(std::errc::not_a_directory));
  return {};
}

fs::path user_state_folder(const fs::path& root, std::string_view user) {
  const bool plain = !user.empty() && user != "." && user != ".." && user.find('/') == std::string_view::npos &&
                     user.find('\0') == std::string_view::npos;
  return root / "users" / (plain ? std::string(user) : "x-" + hex_lower(as_bytes(user)));
}

fs::path machine_state_folder(const fs::path& root) { return root / "machine"; }

}  // namespace qm::os
