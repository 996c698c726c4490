#include "app/startup/startup_guard.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

#include "base/log.h"
#include "core/settings/data_dir.h"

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
  std::error_code ec;
  std::filesystem::create_directories(logs, ec);
  if (ec) return;

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string line = "[" + local_stamp(local, "%Y-%m-%d") + "][" + local_stamp(local, "%H:%M:%S") + "][" +
                     std::string(kLogTarget) + "][ERROR] ";
  line.append(message);
  line.push_back('\n');

  // Appended in place: the log facility of this process may write the same file meanwhile, and
  // only it rotates the file.
  std::FILE* file = std::fopen((logs / "quillmere.log").c_str(), "ab");
  if (!file) return;
  (void)std::fwrite(line.data(), 1, line.size(), file);
  (void)std::fclose(file);
}

void log_startup_failure(std::string_view message) { log_startup_failure(data_dir(), message); }

void report_startup_failure() { report_startup_failure(data_dir()); }

void report_startup_failure(const std::filesystem::path& data_dir) {
  log_startup_failure(data_dir, kSecondInstanceMessage);
  auto& logger = log::get(kLogTarget);
  logger.error("{}", kSecondInstanceMessage);
  logger.flush();
  std::exit(0);
}

}  // namespace qm::app
