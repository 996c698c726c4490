#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/unbounded_channel.h"
#include "core/clipboard/paste_platform.h"
#include "platform/automation/automation_context.h"

namespace qm::platform {

// A one-shot question for the urgent reader: it runs on the reader's thread with the thread's
// context and sends its own answer.
using UrgentJob = std::move_only_function<void(AutomationContext&)>;

// The lock and condition that every answer of one reader shares with the desktop's clock, so a
// caller's bounded wait also ends when a test moves a manual clock past it.
class ReplyWaits {
 public:
  explicit ReplyWaits(os::DesktopClock& clock) : clock_(clock) {}
  // Under `lock` (of `mutex`): until `done()` holds or `limit` of the desktop's time has passed.
  void wait(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit, const std::function<bool()>& done);
  // ... or until `deadline` of the desktop's time.
  void wait_until(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                  const std::function<bool()>& done);
  void wake();
  std::chrono::steady_clock::time_point now() const;

  // Before a caller blocks for an answer: watches `answered` for a short while when recent jobs
  // answered within it, since waking a blocked caller costs more than such a job (tens of
  // microseconds against a few). Bounded by `deadline` and by kMaxAnswerSpin; never on a manual
  // clock, whose time only a test moves, nor with one processor. True when the answer came
  // meanwhile.
  bool spin_for_answer(const std::atomic<bool>& answered, std::chrono::steady_clock::time_point deadline);
  // How long the job took from the caller's wait to its answer: the next spins follow it.
  void note_answer_time(std::chrono::nanoseconds took);
  // The longest a caller watches for an answer before it blocks.
  static constexpr std::chrono::microseconds kMaxAnswerSpin{100};

  std::mutex mutex;

 private:
  os::DesktopClock& clock_;
  std::condition_variable changed_;
  // A running mean of recent answer times; a spin lasts twice that, and none when that passes
  // kMaxAnswerSpin (jobs that go into a slow program).
  std::atomic<std::int64_t> recent_answer_ns_{std::chrono::nanoseconds(kMaxAnswerSpin).count() / 4};
};

// The answer of one job: its sender travels with the job, the caller waits a bounded time. An
// answer that comes after the caller gave up is dropped; a job that goes without answering ends
// the wait at once.
template <typename T>
class UrgentReply {
  struct State {
    std::optional<T> value;
    bool closed = false;
    // When the job answered, on the desktop's clock: an answer after the asker's deadline is late
    // even when the asker has not looked yet (a manual clock moves in jumps).
    std::chrono::steady_clock::time_point answered_at;
    // Set after the fields above, for the asker's spin, which reads them only under the lock.
    std::atomic<bool> answered{false};
  };

 public:
  class Sender {
   public:
    Sender(std::shared_ptr<ReplyWaits> waits, std::shared_ptr<State> state)
        : waits_(std::move(waits)), state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    ~Sender() { finish(std::nullopt); }

    void send(T value) { finish(std::move(value)); }

   private:
    void finish(std::optional<T> value) {
      if (!state_) return;
      {
        std::lock_guard lock(waits_->mutex);
        state_->value = std::move(value);
        state_->closed = true;
        state_->answered_at = waits_->now();
        state_->answered.store(true, std::memory_order_release);
      }
      waits_->wake();
      state_.reset();
    }
    std::shared_ptr<ReplyWaits> waits_;
    std::shared_ptr<State> state_;
  };

  explicit UrgentReply(std::shared_ptr<ReplyWaits> waits)
      : waits_(std::move(waits)), state_(std::make_shared<State>()) {}
  Sender sender() { return Sender(waits_, state_); }

  // None when no answer came within `limit` or the job went without one.
  std::optional<T> wait(std::chrono::milliseconds limit) { return wait_until(waits_->now() + limit); }
  // The deadline taken before the job was sent, so that a job that moves a manual clock on before
  // the asker looks cannot move the deadline with it.
  std::optional<T> wait_until(std::chrono::steady_clock::time_point deadline) {
    const auto asked = waits_->now();
    waits_->spin_for_answer(state_->answered, deadline);
    std::unique_lock lock(waits_->mutex);
    waits_->wait_until(lock, deadline, [&] { return state_->closed; });
    waits_->note_answer_time(state_->closed ? state_->answered_at - asked : deadline - asked);
    if (!state_->closed || state_->answered_at > deadline) return std::nullopt;
    return std::move(state_->value);
  }

 private:
  std::shared_ptr<ReplyWaits> waits_;
  std::shared_ptr<State> state_;
};

// Where callers post urgent jobs; false when the reader is gone.
class UrgentSender {
 public:
  explicit UrgentSender(std::shared_ptr<UnboundedChannel<UrgentJob>> channel) : channel_(std::move(channel)) {}
  bool send(UrgentJob job) const { return channel_->send(std::move(job)); }

 private:
  std::shared_ptr<UnboundedChannel<UrgentJob>> channel_;
};

// The urgent field reader: one "quillmere-field-urgent" thread, started by the first question,
// that runs short jobs for callers waiting a bounded time, one at a time in arrival order, with
// an automation context of its own. It is separate from the field reader so that a waiting
// caller never queues behind the reader's focus debounce. The program keeps one for its whole
// run; its end closes the channel and waits for the job in hand.
class UrgentReader {
 public:
  explicit UrgentReader(AutomationSystem system);
  ~UrgentReader();
  UrgentReader(const UrgentReader&) = delete;
  UrgentReader& operator=(const UrgentReader&) = delete;

  // The job sender, starting the thread on the first call; none, for good, when the thread could
  // not be started.
  std::optional<UrgentSender> urgent_reader();

  template <typename T>
  UrgentReply<T> reply() const {
    return UrgentReply<T>(waits_);
  }
  // The desktop's time, on which the callers' waits and pauses run.
  std::chrono::steady_clock::time_point now() const;
  void sleep_for(std::chrono::milliseconds how_long) const;

 private:
  AutomationSystem system_;
  std::shared_ptr<ReplyWaits> waits_;
  std::once_flag once_;
  std::shared_ptr<UnboundedChannel<UrgentJob>> channel_;
  std::optional<UrgentSender> sender_;
  std::thread thread_;
};

// Runs `job` (AutomationContext& -> T) on the urgent reader and waits at most `limit` for its
// value; none when there is no reader, the job cannot be sent, or no answer came in time. A late
// answer is dropped by the job's own failed send. `meanwhile` runs once on the caller's thread,
// after the job is sent and before the wait (or at once when it cannot be sent): work the caller
// needs whatever the answer, done while the reader wakes and runs the job. The deadline is taken
// before it, so it cannot lengthen the wait.
template <typename T, typename Job, typename Meanwhile>
std::optional<T> ask_urgent(UrgentReader& reader, std::chrono::milliseconds limit, Job job, Meanwhile&& meanwhile) {
  auto sender = reader.urgent_reader();
  if (!sender) {
    meanwhile();
    return std::nullopt;
  }
  const auto deadline = reader.now() + limit;
  auto reply = reader.reply<T>();
  const bool sent = sender->send([job = std::move(job), answer = reply.sender()](AutomationContext& context) mutable {
    answer.send(job(context));
  });
  meanwhile();
  if (!sent) return std::nullopt;
  return reply.wait_until(deadline);
}

template <typename T, typename Job>
std::optional<T> ask_urgent(UrgentReader& reader, std::chrono::milliseconds limit, Job job) {
  return ask_urgent<T>(reader, limit, std::move(job), [] {});
}

// What has the keyboard focus in the foreground window, for the paste: a classic edit box or an
// address bar takes text only, a page's document is a web page, a file or a button of a folder
// window or the desktop takes no text. Answers on `reply` (Unknown when nothing can be decided).
void read_paste_focus(AutomationContext& context, UrgentReply<PasteFocus>::Sender reply);

// The paste's question through the urgent reader, waiting at most `limit`; none when there is
// no reader, the job cannot be sent or no answer came in time.
std::optional<PasteFocus> ask_paste_focus(UrgentReader& reader, std::chrono::milliseconds limit);

}  // namespace qm::platform
