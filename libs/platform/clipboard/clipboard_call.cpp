#include "platform/clipboard/clipboard_call.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace qm::platform {

namespace {

enum class CallState { kQueued, kRunning, kDone, kDropped, kAbandoned };

struct Call {
  std::mutex mutex;
  std::condition_variable settled;
  CallState state = CallState::kQueued;

  void set(CallState to) {
    std::lock_guard lock(mutex);
    state = to;
    settled.notify_all();
  }
};

// The queued job. Destroyed unrun (the thread stopped) or half-run (the work threw), it tells the
// caller so; run after the caller gave up, it does nothing.
struct CallJob {
  std::shared_ptr<Call> call;
  std::move_only_function<void()> work;

  CallJob(std::shared_ptr<Call> c, std::move_only_function<void()> w) : call(std::move(c)), work(std::move(w)) {}
  CallJob(CallJob&&) noexcept = default;
  CallJob& operator=(CallJob&&) noexcept = default;
  ~CallJob() {
    if (!call) return;
    std::lock_guard lock(call->mutex);
    if (call->state == CallState::kQueued || call->state == CallState::kRunning) call->state = CallState::kDropped;
    call->settled.notify_all();
  }

  void operator()() {
    {
      std::lock_guard lock(call->mutex);
      if (call->state == CallState::kAbandoned) {
        call.reset();
        return;
      }
      call->state = CallState::kRunning;
    }
    work();
    call->set(CallState::kDone);
    call.reset();
  }
};

PlatformError did_not_answer() { return PlatformError::other(std::string(kClipboardDidNotAnswer)); }

// The first caller left waiting queues the probe; when the thread gets to it, calls queue again.
void mark_unanswered(const MessageThread& thread, const std::shared_ptr<ClipboardCallGate>& gate) {
  if (gate->unanswered.exchange(true)) return;
  auto probe = post_to_message_thread(thread, [gate] { gate->unanswered = false; });
  if (!probe) gate->unanswered = false;
}

}  // namespace

std::expected<void, PlatformError> run_on_clipboard_thread(const MessageThread& thread,
                                                           const std::shared_ptr<ClipboardCallGate>& gate,
                                                           std::chrono::milliseconds bound,
                                                           std::move_only_function<void()> work) {
  if (on_message_thread(thread)) {
    work();
    return {};
  }
  if (gate->unanswered) return std::unexpected(did_not_answer());
  auto call = std::make_shared<Call>();
  auto posted = post_to_message_thread(thread, CallJob(call, std::move(work)));
  if (!posted) return posted;
  std::unique_lock lock(call->mutex);
  bool settled = call->settled.wait_for(lock, bound, [&] {
    return call->state == CallState::kDone || call->state == CallState::kDropped;
  });
  if (settled) {
    if (call->state == CallState::kDone) return {};
    return std::unexpected(PlatformError::other("message thread stopped before completing the call"));
  }
  if (call->state == CallState::kQueued) call->state = CallState::kAbandoned;
  lock.unlock();
  mark_unanswered(thread, gate);
  return std::unexpected(did_not_answer());
}

}  // namespace qm::platform
