#pragma once

#include <memory>

namespace qm::os {
class Desktop;
}

namespace qm::app {

class StartupClock;
class StateStore;
struct AppState;

// Capture's desktop half, once its record is installed: the history writes' pauses and the queue
// copies' waits on the desktop's clock, the session watch (the run-end note and the clearing at
// session end) and the run-end thread, which judges the previous run and then applies the
// retention limits; with `demo_clock` it stores the demo's samples once the judgement is done.
// Each stops with the state's stop steps.
void start_capture_threads(os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records,
                           std::shared_ptr<StartupClock> demo_clock);

}  // namespace qm::app
