#pragma once

#include <atomic>

#include "base/clock.h"

namespace qm::app {

// The run's one clock: the system time. Only the demo seeding holds it back, while nothing else
// runs, so that each sample is stored with its own age.
class StartupClock final : public Clock {
 public:
  TimeMs now_ms() const override { return system_now_ms() - held_back_.load(std::memory_order_relaxed); }
  void hold_back(TimeMs by) { held_back_.store(by, std::memory_order_relaxed); }

 private:
  std::atomic<TimeMs> held_back_{0};
};

}  // namespace qm::app
