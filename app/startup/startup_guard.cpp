#include "app/startup/startup_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "app/startup/terminal_text.h"
#include "base/log.h"
#include "base/private_files.h"
#include "base/data_dir.h"

namespace qm::app {

namespace {

constexpr std::string_view kLogTarget = "quillmere_lib::startup_guard";

std::string local_stamp(const std::tm& local, const char* format) {
  char out[32];
  const std::size_t n = std::strftime(out, sizeof out, format, &local);
  return std::string(out, n);
}

}  // namespace

void log_startup_failure(const std::filesystem::path& data_dir, std::string_view message) {
  const std::filesystem::path logs = data_dir / "logs";
  if (!create_private_folder(data_dir) || !create_private_folder(logs)) return;

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string line = "[" + local_stamp(local, "%Y-%m-%d") + "][" + local_stamp(local, "%H:%M:%S") + "][" +
                     std::string(kLogTarget) + "][ERROR] ";
  line.append(message);
  line.push_back('\n');

  // Appended in place: the log facility of this process may write the same file meanwhile, and
  // only it rotates the file.
  // Only the user may read the log: it names programs and paths.
  const int fd = ::open((logs / "quillmere.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)::write(fd, line.data(), line.size());
  (void)::close(fd);
}

void log_startup_failure(std::string_view message) {
  if (auto dir = data_dir()) log_startup_failure(*dir, message);
}

void report_startup_failure() {
  auto dir = data_dir();
  report_startup_failure(dir ? *dir : std::filesystem::path());
}

void report_startup_failure(const std::filesystem::path& data_dir) {
  if (!data_dir.empty()) log_startup_failure(data_dir, kSecondInstanceMessage);
  auto& logger = log::get(kLogTarget);
  logger.error("{}", kSecondInstanceMessage);
  logger.flush();
  say_on_stderr(kSecondInstanceMessage);
  std::exit(0);
}

}  // namespace qm::app
