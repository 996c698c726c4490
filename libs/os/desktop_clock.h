#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "base/clock.h"

namespace qm::os {

enum class ClockMode {
  // Time stands still until a test advances it: timers fire exactly when the test says.
  kManual,
  // Time follows the machine's clocks: the running program.
  kRealTime,
};

// The desktop's time: the wall clock (milliseconds since 1970) and the tick count (milliseconds
// since the system started) that message times and timers use.
class DesktopClock final : public Clock {
 public:
  explicit DesktopClock(ClockMode mode);

  ClockMode mode() const { return mode_; }
  TimeMs now_ms() const override;
  std::uint64_t tick_count64() const;
  // The tick count as GetTickCount gives it: wrapping every 49.7 days.
  std::uint32_t tick_count() const { return static_cast<std::uint32_t>(tick_count64()); }

  // Moves both clocks forward and wakes whoever waits for a time. Manual mode only: a real-time
  // clock cannot be moved, and trying is a broken invariant.
  void advance(std::chrono::milliseconds by);

  // Real-time mode: the steady instant at which the tick count reaches `tick`.
  std::chrono::steady_clock::time_point steady_time_of(std::uint64_t tick) const;

  // Called after every advance, outside the clock's lock.
  void add_advance_listener(std::function<void()> listener);

 private:
  const ClockMode mode_;
  const std::chrono::steady_clock::time_point started_;
  const TimeMs wall_at_start_;
  mutable std::mutex mutex_;
  std::uint64_t manual_elapsed_ = 0;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace qm::os
