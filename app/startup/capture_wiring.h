#pragma once

#include <memory>

#include "app/capture/run_end_thread.h"

namespace qm::os {
class Desktop;
}

namespace qm::app {

class StartupClock;
class StateStore;
struct AppState;
struct CaptureRecord;

// What the start gives the run-end thread: the system's log of its last end, the demo's samples
// with `demo_clock`, and at each pass of its loop the refresh of sync's offer limits once sync's
// record is among the shell's records (before that, or once the state is gone, nothing).
RunEndThreadParts run_end_thread_parts(os::Desktop& desktop, const std::shared_ptr<AppState>& state,
                                       const std::shared_ptr<CaptureRecord>& capture,
                                       std::shared_ptr<StartupClock> demo_clock);

// Capture's desktop half, once its record is installed: the history writes' pauses and the queue
// copies' waits on the desktop's clock, the session watch (the run-end note and the clearing at
// session end) and the run-end thread, which judges the previous run and then applies the
// retention limits; with `demo_clock` it stores the demo's samples once the judgement is done.
// Each stops with the state's stop steps.
void start_capture_threads(os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records,
                           std::shared_ptr<StartupClock> demo_clock);

}  // namespace qm::app
