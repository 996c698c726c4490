#include "base/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

std::error_code errno_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<void, std::error_code> create_private_folder(const fs::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (ec) return std::unexpected(ec);
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return std::unexpected(errno_error());
  if (!fs::is_directory(folder, ec)) return std::unexpected(ec ? ec : std::make_error_code(std::errc::not_a_directory));
  if (::chmod(folder.c_str(), kFolderMode) != 0) return std::unexpected(errno_error());
  return {};
}

std::expected<void, std::error_code> create_private_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  if (fd < 0) return std::unexpected(errno_error());
  std::expected<void, std::error_code> done;
  if (::fchmod(fd, kFileMode) != 0) done = std::unexpected(errno_error());
  ::close(fd);
  return done;
}

std::expected<void, std::error_code> make_private_if_present(const fs::path& file) {
  std::error_code ec;
  auto status = fs::symlink_status(file, ec);
  if (status.type() == fs::file_type::not_found) return {};
  if (ec) return std::unexpected(ec);
  if (status.type() != fs::file_type::regular) return {};  // not ours to change
  if (::chmod(file.c_str(), kFileMode) != 0) return std::unexpected(errno_error());
  return {};
}

}  // namespace qm
