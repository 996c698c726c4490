#pragma once

// A one-shot channel: one value, once, from one sender to one receiver. A sender whose receiver
// is gone gets its value back; a receiver whose sender went without sending gets none.

#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "runtime/task.h"
#include "runtime/waiters.h"

namespace qm::runtime {

namespace detail {
template <typename T>
struct OneshotCore {
  Waiters waiters;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};
}  // namespace detail

template <typename T>
class OneshotSender {
 public:
  explicit OneshotSender(std::shared_ptr<detail::OneshotCore<T>> core) : core_(std::move(core)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&&) noexcept = default;
  ~OneshotSender() { release(); }

  // Hands `value` over, or gives it back when the receiver is gone (or it was sent before).
  std::expected<void, T> send(T value) && {
    if (!core_) return std::unexpected(std::move(value));
    {
      auto lock = core_->waiters.lock();
      if (core_->receiver_gone) return std::unexpected(std::move(value));
      core_->value.emplace(std::move(value));
      core_->waiters.notify_all();
    }
    release();
    return {};
  }

  bool is_closed() const {
    if (!core_) return true;
    auto lock = core_->waiters.lock();
    return core_->receiver_gone;
  }

 private:
  void release() {
    if (!core_) return;
    {
      auto lock = core_->waiters.lock();
      core_->sender_gone = true;
      core_->waiters.notify_all();
    }
    core_.reset();
  }

  std::shared_ptr<detail::OneshotCore<T>> core_;
};

template <typename T>
class OneshotReceiver {
 public:
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotCore<T>> core) : core_(std::move(core)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) noexcept = default;
  ~OneshotReceiver() {
    if (!core_) return;
    std::optional<T> dropped;  // destroyed outside the lock
    auto lock = core_->waiters.lock();
    core_->receiver_gone = true;
    dropped.swap(core_->value);
  }

  // The value; none when the sender went without sending.
  Task<std::optional<T>> receive() {
    auto& core = *core_;
    for (;;) {
      {
        auto lock = core.waiters.lock();
        if (core.value) {
          std::optional<T> value = std::move(core.value);
          core.value.reset();
          co_return value;
        }
        if (core.sender_gone) co_return std::nullopt;
      }
      auto ready = [&core](std::uint64_t) { return core.value.has_value() || core.sender_gone; };
      co_await core.waiters.wait(ready);
    }
  }

 private:
  std::shared_ptr<detail::OneshotCore<T>> core_;
};

template <typename T>
struct OneshotChannel {
  OneshotSender<T> sender;
  OneshotReceiver<T> receiver;
};

template <typename T>
OneshotChannel<T> make_oneshot_channel() {
  auto core = std::make_shared<detail::OneshotCore<T>>();
  return {OneshotSender<T>(core), OneshotReceiver<T>(core)};
}

}  // namespace qm::runtime
