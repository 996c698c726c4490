#pragma once

// The clock of a driven runtime (runtime.h): an Asio service of its executor, so that a task's
// sleep finds it through the executor it runs on. The runtime's own sources only.

#include <chrono>
#include <cstdint>
#include <map>

#include <asio/execution_context.hpp>

#include "runtime/task.h"
#include "runtime/waiters.h"

namespace qm::runtime {

class VirtualTime final : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit VirtualTime(asio::execution_context& context) : service(context) {}

  Task<void> sleep(std::chrono::milliseconds delay);
  // False, without a throw, when the sleep is cancelled before its deadline.
  Task<bool> sleep_unless_cancelled(std::chrono::milliseconds delay);

  std::chrono::milliseconds now();
  // Wakes the sleeper of the earliest deadline at or before `until` and moves the clock to that
  // deadline; false when none is due.
  bool fire_next(std::chrono::milliseconds until);
  void move_to(std::chrono::milliseconds until);

 private:
  void shutdown() override;

  Waiters waiters_;
  std::chrono::milliseconds now_{0};
  // Deadline and the sleeper's number: a multimap keeps the order of one deadline's timers.
  std::multimap<std::chrono::milliseconds, std::uint64_t> deadlines_;
};

}  // namespace qm::runtime
