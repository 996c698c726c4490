#include "app/queue/install_queue.h"

#include "app/queue/queue_view.h"
#include "app/queue/queue_window_data.h"
#include "app/shell/shell.h"
#include "app/windows/queue/queue_window_record.h"
#include "app/state/app_state.h"
#include "core/queue/paste_queue.h"
#include "runtime/runtime.h"

namespace qm::app {

void install_queue_relay(Shell& app, const std::shared_ptr<AppState>& state) {
  if (!state->paste_queue) return;
  // The queue belongs to the state: the listener holds the state weakly, so neither keeps the other.
  const QueueListenerId id = state->paste_queue->add_queue_listener([&app, weak = std::weak_ptr(state)] {
    auto held = weak.lock();
    if (!held) return;
    (void)emit_queue_changed(app, build_queue_view(*held));  // a failed send is dropped: the next change sends again
  });
  state->run->add_stop_step([queue = std::weak_ptr(state->paste_queue), id] {
    if (auto held = queue.lock()) held->remove_queue_listener(id);
  });
}

void request_queue_window_rows(const std::shared_ptr<AppState>& state, const std::shared_ptr<QueueWindowRecord>& queue,
                               runtime::Runtime& jobs) {
  if (!queue || queue->rows_rebuild_queued.exchange(true)) return;
  const bool posted = jobs.post([weak = std::weak_ptr(state), queue] {
    // Cleared before the rebuild reads anything, so a change during it asks for the next one; and
    // only once the job holds its lock, so whoever sees nothing queued finds the lock held until
    // the rebuild has posted its refresh.
    std::lock_guard running(queue->rows_job_lock);
    queue->rows_rebuild_queued = false;
    if (queue->rows_jobs_stopped) return;
    if (auto held = weak.lock()) refresh_queue_window_rows(*queue, *held);
  });
  if (!posted) queue->rows_rebuild_queued = false;
}

void install_queue_window_rows(Shell& app, const std::shared_ptr<AppState>& state,
                               const std::shared_ptr<QueueWindowRecord>& queue, runtime::Runtime& jobs) {
  if (!state->paste_queue || !queue) return;
  const auto request = [&jobs, weak = std::weak_ptr(state), weak_queue = std::weak_ptr(queue)] {
    auto held = weak.lock();
    auto window = weak_queue.lock();
    if (held && window) request_queue_window_rows(held, window, jobs);
  };
  queue->refresh_rows = request;
  const QueueListenerId id = state->paste_queue->add_queue_listener(request);
  // A clip that changed, went or came may be one the window lists.
  app.on_event("clips:changed", request);
  state->run->add_stop_step([paste_queue = std::weak_ptr(state->paste_queue), id, queue] {
    if (auto held = paste_queue.lock()) held->remove_queue_listener(id);
    std::lock_guard running(queue->rows_job_lock);
    queue->rows_jobs_stopped = true;
  });
  request_queue_window_rows(state, queue, jobs);
}

}  // namespace qm::app
