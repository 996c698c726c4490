#include "app/startup/program_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "base/log.h"

namespace qm::app {

namespace {

// Appends to the file; when a record would take a non-empty file past the cap, the file is
// deleted and begun anew first, so the newest lines always survive.
class CappedLogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  CappedLogFileSink(std::filesystem::path path, std::size_t cap) : path_(std::move(path)), cap_(cap) { open(); }
  ~CappedLogFileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    if (size_ > 0 && size_ + line.size() > cap_) {
      if (fd_ >= 0) ::close(fd_);
      (void)::unlink(path_.c_str());
      open();
    }
    if (fd_ < 0) return;
    const ssize_t n = ::write(fd_, line.data(), line.size());
    if (n > 0) size_ += static_cast<std::size_t>(n);
  }
  void flush_() override {}

 private:
  void open() {
    // Only the user may read the log: it names programs and paths.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    struct stat st{};
    size_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  }

  std::filesystem::path path_;
  std::size_t cap_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

}  // namespace

std::shared_ptr<spdlog::sinks::sink> make_log_file_sink(const std::filesystem::path& logs_dir, std::size_t cap) {
  std::error_code ignored;
  std::filesystem::create_directories(logs_dir, ignored);
  auto sink = std::make_shared<CappedLogFileSink>(logs_dir / "quillmere.log", cap);
  sink->set_level(spdlog::level::info);
  return sink;
}

std::shared_ptr<spdlog::sinks::sink> start_program_log(const std::filesystem::path& logs_dir) {
  auto sink = make_log_file_sink(logs_dir);
  log::add_sink(sink);
  return sink;
}

}  // namespace qm::app
