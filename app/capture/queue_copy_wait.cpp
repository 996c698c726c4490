#include "app/capture/queue_copy_wait.h"

#include <algorithm>

namespace qm::app {

namespace {

// The longest the wait sleeps before it reads the clock again; a clock moved by hand wakes it
// at once through `clock_moved`.
constexpr std::chrono::milliseconds kClockLook{20};

}  // namespace

// Held by every copy of a sender; the last one to go closes the channel when nothing was sent.
struct QueueCopySendingSide {
  std::shared_ptr<QueueCopyChannel> channel;
  ~QueueCopySendingSide() {
    if (channel) channel->deliver(std::nullopt);
  }
};

std::pair<QueueCopyChannel::Sender, std::shared_ptr<QueueCopyChannel>> QueueCopyChannel::open() {
  auto channel = std::make_shared<QueueCopyChannel>();
  auto side = std::make_shared<QueueCopySendingSide>();
  side->channel = channel;
  Sender sender = [side](QueueCopyReply reply) { side->channel->deliver(std::move(reply)); };
  return {std::move(sender), std::move(channel)};
}

void QueueCopyChannel::deliver(std::optional<QueueCopyReply> reply) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    reply_ = std::move(reply);
  }
  changed_.notify_all();
}

std::optional<QueueCopyReply> QueueCopyChannel::wait_until(Clock::time_point deadline,
                                                           const std::function<Clock::time_point()>& now) {
  std::unique_lock lock(mutex_);
  waiting_.store(true);
  while (!closed_ && now() < deadline) changed_.wait_for(lock, kClockLook);
  return reply_;
}

void QueueCopyChannel::clock_moved() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void QueueCopyWait::use_clock(std::function<Clock::time_point()> now) {
  std::lock_guard lock(mutex_);
  now_ = std::move(now);
}

QueueCopyWait::Clock::time_point QueueCopyWait::now() const {
  std::function<Clock::time_point()> now;
  {
    std::lock_guard lock(mutex_);
    now = now_;
  }
  return now();
}

std::shared_ptr<QueueCopyChannel> QueueCopyWait::expect(Clock::time_point deadline) {
  auto [sender, channel] = QueueCopyChannel::open();
  Sender replaced;
  {
    std::lock_guard lock(mutex_);
    deadline_ = deadline;
    replaced = std::exchange(sender_, std::move(sender));
    channel_ = channel;
  }
  // The earlier press's sender goes outside the lock, ending its wait with nothing.
  replaced = nullptr;
  return channel;
}

void QueueCopyWait::expect(Clock::time_point deadline, Sender sender) {
  Sender replaced;
  std::lock_guard lock(mutex_);
  deadline_ = deadline;
  replaced = std::exchange(sender_, std::move(sender));
  channel_.reset();
}

void QueueCopyWait::cancel() {
  Sender dropped;
  std::lock_guard lock(mutex_);
  deadline_.reset();
  dropped = std::exchange(sender_, nullptr);
}

std::optional<QueueCopyWait::Sender> QueueCopyWait::take() {
  const Clock::time_point now = this->now();
  std::lock_guard lock(mutex_);
  const auto deadline = std::exchange(deadline_, std::nullopt);
  if (!deadline || *deadline < now || !sender_) return std::nullopt;
  return std::exchange(sender_, nullptr);
}

bool QueueCopyWait::waiting() const {
  std::lock_guard lock(mutex_);
  auto channel = channel_.lock();
  return channel && channel->waiting();
}

void QueueCopyWait::clock_moved() {
  std::shared_ptr<QueueCopyChannel> channel;
  {
    std::lock_guard lock(mutex_);
    channel = channel_.lock();
  }
  if (channel) channel->clock_moved();
}

}  // namespace qm::app
