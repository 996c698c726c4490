#pragma once

namespace qm::app {

class Shell;
class StateStore;
struct AppState;

// Capture's install step: the capture host over the shared store, blob files, settings, policy and
// clock, the follow-ups the program hangs on it, then the clipboard listener that feeds it (a
// failure to start is logged, and the program runs without capturing). The record joins
// `records`; the exit clean-up stops the listener.
void install_capture(Shell& app, AppState& state, StateStore& records);

}  // namespace qm::app
