#pragma once

// A watch channel: one sender publishes the latest value; each receiver reads the current value
// and waits for a newer one. Values between two looks of a receiver are not kept: a receiver
// sees the last one. Ends for receivers when the sender is gone.

#include <cstdint>
#include <memory>
#include <utility>

#include "runtime/task.h"
#include "runtime/waiters.h"

namespace qm::runtime {

namespace detail {
template <typename T>
struct WatchCore {
  explicit WatchCore(T initial) : value(std::move(initial)) {}
  Waiters waiters;
  T value;
  std::uint64_t version = 0;
  bool sender_gone = false;
  std::size_t receiver_count = 1;
};
}  // namespace detail

template <typename T>
class WatchSender {
 public:
  explicit WatchSender(std::shared_ptr<detail::WatchCore<T>> core) : core_(std::move(core)) {}
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&&) noexcept = default;
  ~WatchSender() {
    if (!core_) return;
    auto lock = core_->waiters.lock();
    core_->sender_gone = true;
    core_->waiters.notify_all();
  }

  // Publishes `value`; false when no receiver is left (the value is kept all the same).
  bool send(T value) {
    auto lock = core_->waiters.lock();
    core_->value = std::move(value);
    ++core_->version;
    core_->waiters.notify_all();
    return core_->receiver_count > 0;
  }

  T current() const {
    auto lock = core_->waiters.lock();
    return core_->value;
  }

 private:
  std::shared_ptr<detail::WatchCore<T>> core_;
};

template <typename T>
class WatchReceiver {
 public:
  explicit WatchReceiver(std::shared_ptr<detail::WatchCore<T>> core) : core_(std::move(core)) {}
  WatchReceiver(const WatchReceiver& other) : core_(other.core_), seen_(other.seen_) {
    auto lock = core_->waiters.lock();
    ++core_->receiver_count;
  }
  WatchReceiver(WatchReceiver&& other) noexcept : core_(std::move(other.core_)), seen_(other.seen_) {}
  WatchReceiver& operator=(WatchReceiver other) noexcept {
    std::swap(core_, other.core_);
    std::swap(seen_, other.seen_);
    return *this;
  }
  ~WatchReceiver() {
    if (!core_) return;
    auto lock = core_->waiters.lock();
    --core_->receiver_count;
  }

  // The current value, marked as seen.
  T borrow_and_update() {
    auto lock = core_->waiters.lock();
    seen_ = core_->version;
    return core_->value;
  }

  // Waits until a value newer than the last one seen is published: true; false when the sender
  // is gone with nothing new.
  Task<bool> changed() {
    auto& core = *core_;
    const std::uint64_t seen = seen_;
    for (;;) {
      {
        auto lock = core.waiters.lock();
        if (core.version != seen) {
          seen_ = core.version;
          co_return true;
        }
        if (core.sender_gone) co_return false;
      }
      auto ready = [&core, seen](std::uint64_t) { return core.version != seen || core.sender_gone; };
      co_await core.waiters.wait(ready);
    }
  }

 private:
  std::shared_ptr<detail::WatchCore<T>> core_;
  std::uint64_t seen_ = 0;
};

template <typename T>
struct WatchChannel {
  WatchSender<T> sender;
  WatchReceiver<T> receiver;
};

template <typename T>
WatchChannel<T> make_watch_channel(T initial) {
  auto core = std::make_shared<detail::WatchCore<T>>(std::move(initial));
  return {WatchSender<T>(core), WatchReceiver<T>(core)};
}

}  // namespace qm::runtime
