#pragma once

#include <atomic>

#include "base/clock.h"

namespace qm::bench {

// Each reading one second after the one before, so orders by time are total.
class StepClock final : public qm::Clock {
 public:
  qm::TimeMs now_ms() const override { return now_.fetch_add(1000); }

 private:
  mutable std::atomic<qm::TimeMs> now_{1'700'000'000'000};
};

}  // namespace qm::bench
