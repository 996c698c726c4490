#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/expected_macros.h"
#include "base/platform_error.h"
#include "platform/message_thread/message_thread.h"

namespace qm::platform {

// How long a caller on another thread waits for the message thread to run its clipboard work.
// The longest work the clipboard does there is one read of the largest picture it accepts: six
// attempts to open (770 ms of pauses), a 64,000,000-pixel bitmap converted and compressed to
// PNG, then decoded again and hashed for the own-write check. bench/clipboard_picture_bench
// measures that at 33 s of processor time on a 2.1 GHz machine, 52 s of wall time when the
// machine is heavily loaded. The bound lets the caller's own such read finish on a loaded machine,
// or one more queued in front of it on an idle one; a smaller one would fail reads that succeed.
inline constexpr std::chrono::seconds kClipboardCallBound{120};

inline constexpr std::string_view kClipboardDidNotAnswer = "the clipboard did not answer in time";

// Whether the message thread left a caller waiting past the bound. From then on calls give up at
// once, without queueing work, until the thread runs the probe queued behind the late work.
struct ClipboardCallGate {
  std::atomic<bool> unanswered{false};
};

// Runs `work` on the message thread: inline on the thread itself; otherwise queued, waiting at
// most `bound`. Work that has not started when the caller gives up is dropped, never run late;
// work already running finishes on its own, its result unseen. Errors: the post's, "message
// thread stopped before completing the call", or `Other` kClipboardDidNotAnswer.
std::expected<void, PlatformError> run_on_clipboard_thread(const MessageThread& thread,
                                                           const std::shared_ptr<ClipboardCallGate>& gate,
                                                           std::chrono::milliseconds bound,
                                                           std::move_only_function<void()> work);

// The same, with the work's own result. The work owns what it uses: it may run on after the
// caller left.
template <typename T>
std::expected<T, PlatformError> call_on_clipboard_thread(const MessageThread& thread,
                                                         const std::shared_ptr<ClipboardCallGate>& gate,
                                                         std::chrono::milliseconds bound,
                                                         std::move_only_function<std::expected<T, PlatformError>()> work) {
  auto slot = std::make_shared<std::optional<std::expected<T, PlatformError>>>();
  auto ran = run_on_clipboard_thread(thread, gate, bound, [slot, work = std::move(work)]() mutable {
    slot->emplace(work());
  });
  QM_TRY(ran);
  return std::move(**slot);
}

}  // namespace qm::platform
