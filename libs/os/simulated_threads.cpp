#include "os/simulated_threads.h"

#include <unistd.h>

#include <system_error>

#include "base/thread_name.h"
#include "os/thread_ids.h"

namespace qm::os {

std::uint32_t SimulatedThreads::current_process_id() const { return static_cast<std::uint32_t>(::getpid()); }

std::uint32_t SimulatedThreads::current_thread_id() const { return os::current_thread_id(); }

std::expected<std::thread, std::string> SimulatedThreads::create_thread(std::string name,
                                                                        std::move_only_function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
  }
  try {
    return std::thread([name = std::move(name), body = std::move(body)]() mutable {
      set_current_thread_name(name);
      body();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
}

void SimulatedThreads::set_creation_failure(std::optional<std::string> error_text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error_text);
}

}  // namespace qm::os
