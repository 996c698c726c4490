#include "runtime/virtual_time.h"

namespace qm::runtime {

Task<void> VirtualTime::sleep(std::chrono::milliseconds delay) {
  auto set = [this, delay](std::uint64_t number) {
    if (delay.count() <= 0) return true;
    deadlines_.emplace(now_ + delay, number);
    return false;
  };
  co_await waiters_.wait(set);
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
