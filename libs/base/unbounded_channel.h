#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace qm {

// A queue between threads that never makes a sender wait: senders add, one receiver takes in
// order and waits while it is empty. Closing it (the last sender gone) ends the receiver once it
// took what was sent before.
template <typename T>
class UnboundedChannel {
 public:
  // False once the channel is closed.
  bool send(T value) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      items_.push_back(std::move(value));
    }
    ready_.notify_one();
    return true;
  }

  // Waits without a time limit; none once the channel is closed and empty.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

  // Waits until `deadline` of the machine's steady clock (none: without a limit). Closed: the
  // channel is closed and empty; TimedOut: nothing came in time.
  struct Closed {};
  struct TimedOut {};
  std::variant<T, Closed, TimedOut> receive_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return closed_ || !items_.empty(); };
    if (!deadline) ready_.wait(lock, ready);
    else if (!ready_.wait_until(lock, *deadline, ready)) return TimedOut{};
    if (items_.empty()) return Closed{};
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace qm
