#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <thread>

namespace qm::os {

// Processes and threads as the kernel gives them: the ids of the caller, and new threads.
class Threads {
 public:
  virtual ~Threads() = default;
  virtual std::uint32_t current_process_id() const = 0;
  virtual std::uint32_t current_thread_id() const = 0;
  // Starts a thread that carries `name` from its first instruction and runs `body`; the system's
  // error text when no thread can be created. The caller joins or detaches the thread.
  virtual std::expected<std::thread, std::string> create_thread(std::string name,
                                                                std::move_only_function<void()> body) = 0;
  // SetThreadPriority for the calling thread (THREAD_PRIORITY_TIME_CRITICAL is 15).
  virtual std::expected<void, std::uint32_t> set_current_thread_priority(int priority) = 0;
};

}  // namespace qm::os
