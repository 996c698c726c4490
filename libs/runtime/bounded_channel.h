#pragma once

// `BoundedChannel`: a queue of at most `capacity` values between tasks. A sender waits while it
// is full, so a receiver that falls behind slows its senders instead of growing memory. The
// channel closes for the receiver when the last sender is gone (after it took what was sent
// before), and for the senders when the receiver is gone or closes it (a value sent then is
// dropped and the send says false). Values keep the order of one sender.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "base/check.h"
#include "runtime/task.h"
#include "runtime/waiters.h"

namespace qm::runtime {

namespace detail {
template <typename T>
struct BoundedCore {
  explicit BoundedCore(std::size_t c) : capacity(c) {}
  std::size_t capacity;
  Waiters receivers;
  Waiters senders{receivers, nullptr};
  std::deque<T> items;
  std::size_t sender_count = 1;
  bool receiver_gone = false;
};
}  // namespace detail

template <typename T>
class BoundedSender {
 public:
  explicit BoundedSender(std::shared_ptr<detail::BoundedCore<T>> core) : core_(std::move(core)) {}
  BoundedSender(const BoundedSender& other) : core_(other.core_) {
    if (!core_) return;
    auto lock = core_->receivers.lock();
    ++core_->sender_count;
  }
  BoundedSender(BoundedSender&& other) noexcept = default;
  BoundedSender& operator=(BoundedSender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~BoundedSender() {
    if (!core_) return;
    auto lock = core_->receivers.lock();
    if (--core_->sender_count == 0) core_->receivers.notify_all();
  }

  // Waits for room; false (the value dropped) when the channel closed for senders.
  Task<bool> send(T value) {
    auto& core = *core_;
    for (;;) {
      {
        auto lock = core.receivers.lock();
        if (core.receiver_gone) co_return false;
        if (core.items.size() < core.capacity) {
          core.items.push_back(std::move(value));
          core.receivers.notify_one();
          co_return true;
        }
      }
      auto room = [&core](std::uint64_t) { return core.receiver_gone || core.items.size() < core.capacity; };
      co_await core.senders.wait(room);
    }
  }

  // Without waiting: true when the value went in; when the channel is full or closed the value
  // is dropped.
  bool try_send(T value) {
    auto lock = core_->receivers.lock();
    if (core_->receiver_gone || core_->items.size() >= core_->capacity) return false;
    core_->items.push_back(std::move(value));
    core_->receivers.notify_one();
    return true;
  }

  // Without waiting, as try_send, but a value that did not go in stays with the caller, who may
  // then wait for room with send: the usual send with room needs no timer.
  enum class Offer { Sent, Full, Closed };
  Offer offer(T& value) {
    auto lock = core_->receivers.lock();
    if (core_->receiver_gone) return Offer::Closed;
    if (core_->items.size() >= core_->capacity) return Offer::Full;
    core_->items.push_back(std::move(value));
    core_->receivers.notify_one();
    return Offer::Sent;
  }

  bool is_closed() const {
    auto lock = core_->receivers.lock();
    return core_->receiver_gone;
  }

 private:
  std::shared_ptr<detail::BoundedCore<T>> core_;
};

template <typename T>
class BoundedReceiver {
 public:
  explicit BoundedReceiver(std::shared_ptr<detail::BoundedCore<T>> core) : core_(std::move(core)) {}
  BoundedReceiver(BoundedReceiver&&) noexcept = default;
  BoundedReceiver& operator=(BoundedReceiver&&) noexcept = default;
  ~BoundedReceiver() {
    if (!core_) return;
    std::deque<T> dropped;  // destroyed outside the lock
    auto lock = core_->receivers.lock();
    core_->receiver_gone = true;
    dropped.swap(core_->items);
    core_->senders.notify_all();
  }

  // The next value; none once every sender is gone and the queue is empty.
  Task<std::optional<T>> receive() {
    auto& core = *core_;
    for (;;) {
      {
        auto lock = core.receivers.lock();
        if (!core.items.empty()) {
          std::optional<T> value(std::move(core.items.front()));
          core.items.pop_front();
          core.senders.notify_one();
          co_return value;
        }
        if (core.sender_count == 0) co_return std::nullopt;
      }
      auto ready = [&core](std::uint64_t) { return !core.items.empty() || core.sender_count == 0; };
      co_await core.receivers.wait(ready);
    }
  }

  // Without waiting: the next value, or none while the queue is empty.
  std::optional<T> try_receive() {
    auto lock = core_->receivers.lock();
    if (core_->items.empty()) return std::nullopt;
    std::optional<T> value(std::move(core_->items.front()));
    core_->items.pop_front();
    core_->senders.notify_one();
    return value;
  }

  // Refuses further sends; what was sent before can still be taken.
  void close() {
    auto lock = core_->receivers.lock();
    core_->receiver_gone = true;
    core_->senders.notify_all();
  }

  std::size_t size() const {
    auto lock = core_->receivers.lock();
    return core_->items.size();
  }

 private:
  std::shared_ptr<detail::BoundedCore<T>> core_;
};

template <typename T>
struct BoundedChannel {
  BoundedSender<T> sender;
  BoundedReceiver<T> receiver;
};

template <typename T>
BoundedChannel<T> make_bounded_channel(std::size_t capacity) {
  QM_CHECK(capacity > 0, "a bounded channel holds at least one value");
  auto core = std::make_shared<detail::BoundedCore<T>>(capacity);
  return {BoundedSender<T>(core), BoundedReceiver<T>(core)};
}

}  // namespace qm::runtime
