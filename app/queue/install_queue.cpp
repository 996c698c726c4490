#include "app/queue/install_queue.h"

#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "core/queue/paste_queue.h"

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

}  // namespace qm::app
