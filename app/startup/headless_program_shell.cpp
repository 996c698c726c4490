#include "app/startup/headless_program_shell.h"

namespace qm::app {

int HeadlessProgramShell::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return !jobs_.empty() || exit_code_; });
    if (jobs_.empty()) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  ended_ = true;
  return *exit_code_;
}

std::expected<void, std::string> HeadlessProgramShell::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (ended_) return std::unexpected("the event loop has ended");
  jobs_.push_back(std::move(job));
  wake_.notify_one();
  return {};
}

std::expected<void, std::string> HeadlessProgramShell::emit(const EventTarget&, std::string_view event,
                                                            const json::Json&) {
  if (!valid_event_name(event)) return std::unexpected("invalid event name");
  event_sent(event);
  return {};
}

std::expected<void, std::string> HeadlessProgramShell::request_exit(int code) {
  std::lock_guard lock(mutex_);
  if (ended_) return std::unexpected("the event loop has ended");
  if (!exit_code_) exit_code_ = code;
  wake_.notify_one();
  return {};
}

}  // namespace qm::app
