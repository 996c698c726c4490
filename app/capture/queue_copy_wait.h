#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "app/capture/discard_notice.h"

namespace qm::app {

// What the copy-to-queue action learns of the copy it sent.
struct QueueCopyReply {
  struct Discarded {
    DiscardNotice notice;
    bool operator==(const Discarded&) const = default;
  };
  struct NotDiscarded {
    bool operator==(const NotDiscarded&) const = default;
  };
  struct InQueue {
    bool operator==(const InQueue&) const = default;
  };
  // The copy was stored and appended: the queue's length afterwards.
  struct Captured {
    std::size_t queue_length = 0;
    bool operator==(const Captured&) const = default;
  };
  std::variant<Discarded, NotDiscarded, InQueue, Captured> value;
  bool operator==(const QueueCopyReply&) const = default;
};

// A one-message channel: the receiving side waits for the reply until a deadline on the given
// clock; dropping every copy of the sending side unanswered ends the wait with none.
class QueueCopyChannel {
 public:
  using Clock = std::chrono::steady_clock;
  using Sender = std::function<void(QueueCopyReply)>;

  // The sending side and the receiving one.
  static std::pair<Sender, std::shared_ptr<QueueCopyChannel>> open();

  // The reply, or none when the sending side went or `deadline` passed on `now`'s clock.
  std::optional<QueueCopyReply> wait_until(Clock::time_point deadline, const std::function<Clock::time_point()>& now);
  // A clock that only moves when told wakes the wait to look at it again.
  void clock_moved();
  // The receiving side has begun to wait.
  bool waiting() const { return waiting_.load(); }

 private:
  friend struct QueueCopySendingSide;
  void deliver(std::optional<QueueCopyReply> reply);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<QueueCopyReply> reply_;
  bool closed_ = false;
  std::atomic<bool> waiting_{false};
};

// The copy-to-queue action's wait: a deadline and where the reply goes. Exactly one listener
// takes it, so at most one reply is sent per wait, and only to the newest press. Times are the
// desktop's monotonic clock (the machine's unless start-up hands another).
class QueueCopyWait {
 public:
  using Clock = std::chrono::steady_clock;
  using Sender = QueueCopyChannel::Sender;

  void use_clock(std::function<Clock::time_point()> now);
  Clock::time_point now() const;

  // A new press: its channel replaces the earlier one (whose wait ends with nothing), and the
  // capture window runs until `deadline`.
  std::shared_ptr<QueueCopyChannel> expect(Clock::time_point deadline);
  // The older form: the deadline and a sender of the caller's.
  void expect(Clock::time_point deadline, Sender sender);
  // The keystroke could not be sent: neither the deadline nor the sender stays.
  void cancel();
  // The deadline is taken whatever it was; only while it has not passed does the sender go with
  // it. A copy that comes after the window leaves the action waiting out its time.
  std::optional<Sender> take();
  // Wakes the current wait to read the clock again.
  void clock_moved();
  // The newest press waits for its reply now (for tests, which move the clock only then).
  bool waiting() const;

 private:
  mutable std::mutex mutex_;
  std::function<Clock::time_point()> now_ = Clock::now;
  std::optional<Clock::time_point> deadline_;
  Sender sender_;
  std::weak_ptr<QueueCopyChannel> channel_;
};

}  // namespace qm::app
