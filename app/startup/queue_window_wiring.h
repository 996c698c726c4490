#pragma once

#include <memory>

namespace qm::os {
class Desktop;
}
namespace qm::runtime {
class Runtime;
}

namespace qm::app {

class Shell;
class StateStore;
struct AppState;

// The queue window: its refresh on the event loop and its timers on the desktop's clock, its rows
// rebuilt on `jobs` at every change, and the window events that concern it.
void wire_queue_window(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records,
                       runtime::Runtime& jobs);

}  // namespace qm::app
