#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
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
    std::size_t queue_length = 0;
    bool operator==(const InQueue&) const = default;
  };
  struct Captured {
    bool operator==(const Captured&) const = default;
  };
  std::variant<Discarded, NotDiscarded, InQueue, Captured> value;
  bool operator==(const QueueCopyReply&) const = default;
};

// The copy-to-queue action's wait: a deadline and where the reply goes. Exactly one listener
// takes it, so at most one reply is sent per wait.
class QueueCopyWait {
 public:
  using Clock = std::chrono::steady_clock;
  using Sender = std::function<void(QueueCopyReply)>;

  void expect(Clock::time_point deadline, Sender sender);
  // The sender of a wait whose deadline has not passed; the wait is over either way.
  std::optional<Sender> take(Clock::time_point now = Clock::now());

 private:
  std::mutex mutex_;
  std::optional<Clock::time_point> deadline_;
  Sender sender_;
};

}  // namespace qm::app
