#include "app/bridge/waiter_threads.h"

#include <system_error>
#include <thread>

#include "base/thread_name.h"

namespace qm::app {

std::expected<void, std::string> WaiterThreads::start(std::string_view name, std::function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  try {
    std::thread([self = shared_from_this(), name = std::string(name), body = std::move(body)]() mutable {
      set_current_thread_name(name);
      body();
      body = nullptr;  // what the wait held goes before the exit sees it ended
      {
        std::lock_guard lock(self->mutex_);
        --self->running_;
      }
      self->idle_.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    std::lock_guard lock(mutex_);
    --running_;
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

bool WaiterThreads::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

std::size_t WaiterThreads::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace qm::app
