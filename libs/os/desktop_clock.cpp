#include "os/desktop_clock.h"

#include "base/check.h"

namespace qm::os {

namespace {

// A manual desktop starts at a fixed moment, an hour after the system started, so that every
// test sees the same times and "an hour ago" is still after the system started.
constexpr TimeMs kManualWallStart = 1'772'438'400'000;  // 2026-03-02T08:00:00Z
constexpr std::uint64_t kManualTickStart = 3'600'000;

}  // namespace

DesktopClock::DesktopClock(ClockMode mode)
    : mode_(mode),
      started_(std::chrono::steady_clock::now()),
      wall_at_start_(mode == ClockMode::kManual ? kManualWallStart : system_now_ms()) {}

TimeMs DesktopClock::now_ms() const {
  if (mode_ == ClockMode::kRealTime) return system_now_ms();
  std::lock_guard lock(mutex_);
  return wall_at_start_ + static_cast<TimeMs>(manual_elapsed_);
}

std::uint64_t DesktopClock::tick_count64() const {
  if (mode_ == ClockMode::kRealTime) {
    auto since = std::chrono::steady_clock::now() - started_;
    return kManualTickStart + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
  std::lock_guard lock(mutex_);
  return kManualTickStart + manual_elapsed_;
}

void DesktopClock::advance(std::chrono::milliseconds by) {
  QM_CHECK(mode_ == ClockMode::kManual, "a real-time desktop clock cannot be advanced");
  QM_CHECK(by.count() >= 0, "a desktop clock cannot go back");
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard lock(mutex_);
    manual_elapsed_ += static_cast<std::uint64_t>(by.count());
    listeners = listeners_;
  }
  for (auto& listener : listeners) listener();
}

std::chrono::steady_clock::time_point DesktopClock::steady_time_of(std::uint64_t tick) const {
  auto offset = tick >= kManualTickStart ? tick - kManualTickStart : 0;
  return started_ + std::chrono::milliseconds(offset);
}

void DesktopClock::add_advance_listener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

}  // namespace qm::os
