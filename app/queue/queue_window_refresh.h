#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace qm::app {

class NoticeTimers;
struct PopupRecord;
struct QueueWindowRecord;

// The queue window's one place of change: the refresh decides its mode from the popup, the queue
// and the page's flags, and shows, fades, places, fills or hides the window to match. Everything
// that matters to the window ends in a posted refresh.

// The window's refresh posted to the event loop (`post_refresh`, the popup's seam) and its
// clock; its cloak taken off by the popup's seam. Start-up's install step.
void install_queue_window_refresh(const std::shared_ptr<PopupRecord>& popup, std::shared_ptr<NoticeTimers> timers);

// Posts a refresh (any thread); "the queue window could not be reached: {}" when the loop refuses.
void post_queue_window_refresh(QueueWindowRecord& queue);

// The refresh itself (event loop). A window shown anew starts transparent and fades in 40 ms
// later; one that is to hide fades out first and hides on the re-check 150 ms later (at once
// while the system does not animate client areas).
void refresh_queue_window(const std::shared_ptr<PopupRecord>& popup);

// "queue-window:fade" {shown, instant} to the queue window; `faded` follows it.
void emit_queue_window_fade(PopupRecord& popup, bool shown, bool instant);
// The content sits faded out and nothing else is about to fade it in.
bool needs_fade_in(QueueWindowRecord& queue);
// The cloak that keeps the window unseen until the popup's own show ended (positioning mode).
bool queue_window_shows_after_popup(PopupRecord& popup, std::uint64_t window);
void uncloak_queue_window(PopupRecord& popup);

// After `wait` on the window's clock, `job` runs on the event loop, while the popup's record is
// still there. The wait happens on the blocking pool and gives up when the program ends.
using QueueWindowJob = std::function<void(const std::shared_ptr<PopupRecord>&)>;
void after_queue_wait(const std::shared_ptr<PopupRecord>& popup, std::chrono::milliseconds wait, QueueWindowJob job);

}  // namespace qm::app
