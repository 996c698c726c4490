#pragma once

#include <memory>

namespace qm::runtime {
class Runtime;
}  // namespace qm::runtime

namespace qm::app {

class Shell;
struct AppState;
struct QueueWindowRecord;

// The queue's one relay to the pages: every change that notifies the paste queue's listeners
// sends "queue:changed" with the new view, from the thread that made the change. The stop
// steps take the listener off again.
void install_queue_relay(Shell& app, const std::shared_ptr<AppState>& state);

// Rebuilds the queue window's rows on `jobs`, never on the thread that made the change: a burst
// of changes before the rebuild has begun is merged into it.
void request_queue_window_rows(const std::shared_ptr<AppState>& state, const std::shared_ptr<QueueWindowRecord>& queue,
                               runtime::Runtime& jobs);
// Every change of the paste queue and every "clips:changed" the program sends asks for the
// queue window's rows, as applying the settings does (`refresh_rows`); the stop steps take the
// queue's listener off again, and no rebuild runs after them.
void install_queue_window_rows(Shell& app, const std::shared_ptr<AppState>& state,
                               const std::shared_ptr<QueueWindowRecord>& queue, runtime::Runtime& jobs);

}  // namespace qm::app
