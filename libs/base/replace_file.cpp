#include "base/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "base/bytes.h"
#include "base/id.h"

namespace qm {

namespace {

std::string failure(const std::filesystem::path& target, int error) {
  return fmt::format("cannot write {}: {}", target.string(), std::generic_category().message(error));
}

bool write_whole(int fd, ByteView content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& target, ByteView content) {
  // A random name, created only when nothing is there: never another file of the user's.
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = target;
    temporary += "." + id_text(Id::random_v4()).substr(0, 12) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(failure(target, errno));
  }
  if (fd < 0) return std::unexpected(failure(target, EEXIST));
  // A replaced file keeps who may read it: a picture the user kept private stays private.
  struct stat existing{};
  const bool kept_mode = ::stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode) ||
                         ::fchmod(fd, existing.st_mode & 07777) == 0;
  const bool written = kept_mode && write_whole(fd, content) && ::fsync(fd) == 0;
  const int write_error = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    return std::unexpected(failure(target, written ? errno : write_error));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(failure(target, rename_error));
  }
  return {};
}

}  // namespace qm
