#include "core/store/received_files.h"

#include <system_error>

#include "base/log.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

log::Logger& received_files_log() { return log::get("quillmere_core::sync_received"); }

// The received sub-folder a listed path lies directly in, resolved; none when it lies elsewhere.
std::optional<fs::path> own_received_folder(const fs::path& received, const std::string& listed) {
  const fs::path path = fs::path(listed).lexically_normal();
  if (!path.is_absolute() || !path.has_parent_path()) return std::nullopt;
  const fs::path folder = path.parent_path();
  const std::string name = folder.filename().string();
  if (!is_received_folder_name(name)) return std::nullopt;
  std::error_code ec;
  const fs::path above = fs::weakly_canonical(folder.parent_path(), ec);
  if (ec || above != received) return std::nullopt;
  return received / name;
}

}  // namespace

bool lies_in_received_folder(const fs::path& received_dir, const std::string& listed) {
  std::error_code ec;
  const fs::path received = fs::weakly_canonical(received_dir, ec);
  return !ec && own_received_folder(received, listed).has_value();
}

bool is_received_folder_name(std::string_view name) {
  if (name.size() != 32) return false;
  for (char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void remove_received_files(const fs::path& received_dir, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::error_code ec;
  const fs::path received = fs::weakly_canonical(received_dir, ec);
  if (ec) {
    received_files_log().warn("a received file could not be removed: {}", ec.message());
    return;
  }
  for (const std::string& listed : paths) {
    const auto folder = own_received_folder(received, listed);
    if (!folder) continue;
    const fs::file_status status = fs::symlink_status(*folder, ec);
    if (ec == std::errc::no_such_file_or_directory || status.type() == fs::file_type::not_found) continue;
    if (ec) {
      received_files_log().warn("a received file could not be removed: {}", ec.message());
      continue;
    }
    // A link in the received folder's place leads elsewhere: never followed.
    if (status.type() != fs::file_type::directory) continue;
    fs::remove_all(*folder, ec);
    if (ec) received_files_log().warn("a received file could not be removed: {}", ec.message());
  }
}

}  // namespace qm
