#include "app/capture/queue_copy_wait.h"

#include <utility>

namespace qm::app {

void QueueCopyWait::expect(Clock::time_point deadline, Sender sender) {
  std::lock_guard lock(mutex_);
  deadline_ = deadline;
  sender_ = std::move(sender);
}

std::optional<QueueCopyWait::Sender> QueueCopyWait::take(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto deadline = std::exchange(deadline_, std::nullopt);
  Sender sender = std::exchange(sender_, nullptr);
  if (!deadline || *deadline < now || !sender) return std::nullopt;
  return sender;
}

}  // namespace qm::app
