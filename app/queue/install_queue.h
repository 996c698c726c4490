#pragma once

#include <memory>

namespace qm::app {

class Shell;
struct AppState;

// The queue's one relay to the pages: every change that notifies the paste queue's listeners
// sends "queue:changed" with the new view, from the thread that made the change. The stop
// steps take the listener off again.
void install_queue_relay(Shell& app, const std::shared_ptr<AppState>& state);

}  // namespace qm::app
