#include "os/simulated/simulated_threads.h"

#include <system_error>

#include "base/thread_name.h"
#include "os/simulated/thread_ids.h"

namespace qm::os {

std::uint32_t SimulatedThreads::current_process_id() const { return process_id_; }

std::uint32_t SimulatedThreads::current_thread_id() const { return os::current_thread_id(); }

std::expected<std::thread, std::string> SimulatedThreads::create_thread(std::string name,
                                                                        std::move_only_function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
  }
  {
    std::lock_guard lock(running_->mutex);
    running_->names.insert(name);
  }
  try {
    return std::thread([running = running_, name, body = std::move(body)]() mutable {
      set_current_thread_name(name);
      {
        auto run = std::move(body);
        run();
      }
      std::lock_guard lock(running->mutex);
      running->names.erase(running->names.find(name));
    });
  } catch (const std::system_error& e) {
    std::lock_guard lock(running_->mutex);
    running_->names.erase(running_->names.find(name));
    return std::unexpected(std::string(e.what()));
  }
}

std::vector<std::string> SimulatedThreads::running_threads() const {
  std::lock_guard lock(running_->mutex);
  return {running_->names.begin(), running_->names.end()};
}

void SimulatedThreads::set_creation_failure(std::optional<std::string> error_text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error_text);
}

std::expected<void, std::uint32_t> SimulatedThreads::set_current_thread_priority(int priority) {
  std::lock_guard lock(mutex_);
  if (priority_failure_) return std::unexpected(*priority_failure_);
  priorities_[os::current_thread_id()] = priority;
  return {};
}

int SimulatedThreads::thread_priority(std::uint32_t thread_id) const {
  std::lock_guard lock(mutex_);
  auto it = priorities_.find(thread_id);
  return it == priorities_.end() ? 0 : it->second;
}

void SimulatedThreads::set_priority_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  priority_failure_ = error;
}

}  // namespace qm::os
