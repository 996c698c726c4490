#include "platform/updates/process_installer_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "base/private_files.h"
#include "base/random.h"
#include "os/processes.h"
#include "os/system_errors.h"

namespace qm::platform {

namespace {

std::string random_suffix() {
  std::array<std::uint8_t, 8> bytes{};
  fill_random(bytes);
  std::string out;
  for (std::uint8_t byte : bytes) out += fmt::format("{:02x}", byte);
  return out;
}

// Writes the whole package to a file that did not exist before: no other program's file can be
// replaced or reused, and nobody else may open it.
std::expected<void, std::string> write_new_private_file(const std::filesystem::path& path, ByteView bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string error = std::error_code(errno, std::generic_category()).message();
      ::close(fd);
      ::unlink(path.c_str());
      return std::unexpected(error);
    }
    written += static_cast<std::size_t>(n);
  }
  // Modes the umask took away are given back: the installer must be runnable by its owner.
  const bool ok = ::fchmod(fd, 0700) == 0 && ::fsync(fd) == 0;
  const std::string error = ok ? std::string() : std::error_code(errno, std::generic_category()).message();
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    return std::unexpected(ok ? std::error_code(errno, std::generic_category()).message() : error);
  }
  return {};
}

// The version as a file name may hold it; the manifest's versions are semantic versions already.
std::string file_name_part(std::string_view version) {
  std::string out;
  for (char c : version) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
    out += ok ? c : '_';
  }
  return out.empty() ? std::string("update") : out.substr(0, 64);
}

}  // namespace

ProcessInstallerStart::ProcessInstallerStart(os::Processes& processes, std::filesystem::path folder)
    : processes_(processes), folder_(std::move(folder)) {}

std::expected<void, std::string> ProcessInstallerStart::start_installer(ByteView package, std::string_view version) {
  if (auto made = create_private_folder(folder_); !made)
    return std::unexpected(fmt::format("the installer could not be written: {}", made.error().message()));
  const std::filesystem::path path = folder_ / fmt::format("quillmere-{}-setup-{}", file_name_part(version), random_suffix());
  if (auto written = write_new_private_file(path, package); !written)
    return std::unexpected(fmt::format("the installer could not be written: {}", written.error()));
  const std::string command_line = fmt::format("\"{}\" --passive", path.string());
  auto started = processes_.create_process(path.string(), command_line, 0);
  if (!started) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return std::unexpected(fmt::format("the installer could not be started: {}", os::system_error_text(started.error())));
  }
  (void)processes_.close_handle(started->thread);
  (void)processes_.close_handle(started->process);
  return {};
}

}  // namespace qm::platform
