#pragma once

#include <atomic>
#include <cstdint>

namespace qm::platform {

// A one-byte lock that spins briefly, then parks the waiter. Low-level hooks only ever call
// try_lock, so a hook never waits for it; the operations and the worker lock it.
class ByteLock {
 public:
  bool try_lock() {
    std::uint8_t expected = kFree;
    return state_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed);
  }

  void lock() {
    for (int i = 0; i < kSpins; ++i) {
      if (try_lock()) return;
    }
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree) state_.wait(kContended);
  }

  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
  }

 private:
  static constexpr std::uint8_t kFree = 0;
  static constexpr std::uint8_t kLocked = 1;
  static constexpr std::uint8_t kContended = 2;  // locked, and someone may be parked
  static constexpr int kSpins = 100;
  std::atomic<std::uint8_t> state_{kFree};
};

}  // namespace qm::platform
