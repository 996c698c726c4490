#include "app/capture/run_end_notes.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/log.h"

namespace qm::app {

namespace fs = std::filesystem;

namespace {

UtcInstant utc_now() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  const auto secs = floor<seconds>(since);
  return {secs.count(), static_cast<std::uint32_t>(duration_cast<nanoseconds>(since - secs).count())};
}

}  // namespace

RunEndNotes::RunEndNotes(fs::path data_dir, std::string version)
    : path_(std::move(data_dir) / "run-end.json"), version_(std::move(version)) {}

void RunEndNotes::write_run_end_note(RunEnd end) {
  std::lock_guard lock(write_mutex_);
  const std::string text = write_run_end_note_text({end, utc_now(), version_});
  std::error_code ec;
  fs::create_directories(path_.parent_path(), ec);
  if (!ec) {
    auto written = write_file_atomic(path_, text);
    if (!written) ec = written.error();
  }
  if (ec) {
    log::get("quillmere_lib::auto_clear")
        .warn("noting how Quillmere ends ({}) failed: {}", run_end_debug_name(end), ec.message());
  }
}

void RunEndNotes::set_previous_run_checked() {
  {
    std::lock_guard lock(checked_mutex_);
    checked_.store(true);
  }
  checked_cv_.notify_all();
}

bool RunEndNotes::wait_previous_run_checked(std::chrono::milliseconds how_long) {
  std::unique_lock lock(checked_mutex_);
  return checked_cv_.wait_for(lock, how_long, [this] { return checked_.load(); });
}

}  // namespace qm::app
