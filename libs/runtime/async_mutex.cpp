#include "runtime/async_mutex.h"

#include "runtime/task.h"
#include "runtime/waiters.h"

namespace qm::runtime {

AsyncMutex::AsyncMutex() : waiters_(std::make_unique<Waiters>()) {}
AsyncMutex::~AsyncMutex() = default;

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    if (mutex_) mutex_->unlock();
    mutex_ = other.mutex_;
    other.mutex_ = nullptr;
  }
  return *this;
}

AsyncMutex::Guard::~Guard() {
  if (mutex_) mutex_->unlock();
}

Task<AsyncMutex::Guard> AsyncMutex::lock() {
  // A woken waiter was handed the lock by unlock(): it stays locked on its way over.
  auto take = [this](std::uint64_t) {
    if (locked_) return false;
    locked_ = true;
    return true;
  };
  co_await waiters_->wait(take);
  co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  auto lock = waiters_->lock();
  if (locked_) return std::nullopt;
  locked_ = true;
  return Guard(this);
}

void AsyncMutex::unlock() {
  auto lock = waiters_->lock();
  if (!waiters_->notify_one()) locked_ = false;
}

}  // namespace qm::runtime
