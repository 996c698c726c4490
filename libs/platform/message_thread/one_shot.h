#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qm::platform {

// A single-use channel: one value, or the news that the sending end went without sending one.
template <typename T>
class OneShot {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool closed = false;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { close(); }

    void send(T value) {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      state_->value.emplace(std::move(value));
      state_->closed = true;
      state_->ready.notify_all();
      state_.reset();
    }

   private:
    void close() {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      state_->closed = true;
      state_->ready.notify_all();
      state_.reset();
    }
    std::shared_ptr<State> state_;
  };

  OneShot() : state_(std::make_shared<State>()) {}
  Sender sender() { return Sender(state_); }

  // Waits without a time limit; none when the sender went without sending.
  std::optional<T> receive() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->closed; });
    return std::move(state_->value);
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qm::platform
