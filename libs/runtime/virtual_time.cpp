#include "runtime/virtual_time.h"

#include <system_error>

#include <asio/error.hpp>

namespace qm::runtime {

Task<void> VirtualTime::sleep(std::chrono::milliseconds delay) {
  const bool elapsed = co_await sleep_unless_cancelled(delay);
  if (!elapsed) throw std::system_error(asio::error::operation_aborted);
}

Task<bool> VirtualTime::sleep_unless_cancelled(std::chrono::milliseconds delay) {
  auto set = [this, delay](std::uint64_t number) {
    if (delay.count() <= 0) return true;
    deadlines_.emplace(now_ + delay, number);
    return false;
  };
  const bool woken = co_await waiters_.wait_unless_cancelled(set);
  co_return woken;
}

std::chrono::milliseconds VirtualTime::now() {
  auto lock = waiters_.lock();
  return now_;
}

bool VirtualTime::fire_next(std::chrono::milliseconds until) {
  auto lock = waiters_.lock();
  while (!deadlines_.empty() && deadlines_.begin()->first <= until) {
    auto [deadline, number] = *deadlines_.begin();
    deadlines_.erase(deadlines_.begin());
    now_ = deadline;
    if (waiters_.wake(number)) return true;  // a cancelled sleep left only its deadline behind
  }
  return false;
}

void VirtualTime::move_to(std::chrono::milliseconds until) {
  auto lock = waiters_.lock();
  if (until > now_) now_ = until;
}

void VirtualTime::shutdown() {
  // The sleepers go while the executor they post to still stands.
  {
    auto lock = waiters_.lock();
    deadlines_.clear();
  }
  waiters_.abandon_all();
}

}  // namespace qm::runtime
