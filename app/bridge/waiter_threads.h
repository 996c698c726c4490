#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qm::app {

// Short-lived named threads, one a wait, let go once started; the exit (and a test) waits for the
// running ones to end.
class WaiterThreads : public std::enable_shared_from_this<WaiterThreads> {
 public:
  // The system's error when the thread cannot be started.
  std::expected<void, std::string> start(std::string_view name, std::function<void()> body);
  // True when none runs any more within `limit`.
  bool wait_idle(std::chrono::milliseconds limit);
  std::size_t running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace qm::app
