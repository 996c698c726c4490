#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qm {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::expected<void, std::error_code> write_all(int fd, ByteView content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Makes the folder's entry for a renamed file durable. File systems that cannot sync a folder
// (EINVAL) keep their own order of writes, so that is no failure.
std::expected<void, std::error_code> sync_folder_of(const fs::path& file) {
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  std::expected<void, std::error_code> synced;
  if (::fsync(fd) != 0 && errno != EINVAL) synced = std::unexpected(last_error());
  ::close(fd);
  return synced;
}

}  // namespace

std::expected<void, std::error_code> write_file_atomic(const fs::path& target, ByteView content,
                                                       AtomicWriteOptions options) {
  fs::path tmp = target;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(last_error());
  auto written = write_all(fd, content);
  if (written && ::fsync(fd) != 0) written = std::unexpected(last_error());
  if (::close(fd) != 0 && written) written = std::unexpected(last_error());
  if (written && options.keep_existing) {
    if (::link(tmp.c_str(), target.c_str()) != 0) written = std::unexpected(last_error());
    if (written) ::unlink(tmp.c_str());
  } else if (written && ::rename(tmp.c_str(), target.c_str()) != 0) {
    written = std::unexpected(last_error());
  }
  if (!written) {
    // A failed write (a full disk) must not leave its part behind; one cut short by a kill is
    // removed by the sweep of its folder at the next start.
    ::unlink(tmp.c_str());
    return written;
  }
  if (options.sync_folder) return sync_folder_of(target);
  return {};
}

std::expected<void, std::error_code> write_file_atomic(const fs::path& target, std::string_view content,
                                                       AtomicWriteOptions options) {
  return write_file_atomic(target, as_bytes(content), options);
}

std::expected<Bytes, std::error_code> read_file(const fs::path& path, Links links) {
  // Opened without blocking, so a named pipe in place of the file never waits for a writer;
  // what is no regular file gets the error a folder gets.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::refuse ? O_NOFOLLOW : 0));
  if (fd < 0) return std::unexpected(last_error());
  struct stat info {};
  const bool stated = ::fstat(fd, &info) == 0;
  if (!stated || !S_ISREG(info.st_mode)) {
    const std::error_code error = stated ? std::error_code(EISDIR, std::generic_category()) : last_error();
    ::close(fd);
    return std::unexpected(error);
  }
  // Read straight into storage of the file's size (large files, such as the search snapshot,
  // otherwise grow the buffer again and again); a file that grows meanwhile is read to its end.
  Bytes out(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) out.resize(out.size() + 65536);
    ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto err = last_error();
      ::close(fd);
      return std::unexpected(err);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(filled);
  return out;
}

fs::path unused_path(const fs::path& wanted) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(wanted, ec))) return wanted;
  for (int n = 2;; ++n) {
    fs::path candidate = wanted;
    candidate += "-" + std::to_string(n);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

}  // namespace qm
