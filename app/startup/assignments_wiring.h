#pragma once

namespace qm::os {
class Desktop;
}

namespace qm::app {

class StateStore;
struct AppState;

// The assignments over the desktop: the Start menu's shortcuts, the program registered for
// "https", and the browser windows' pages, each read on a thread of its own; the exit waits for
// readers still running. Registers the record in `records`.
void wire_assignments(os::Desktop& desktop, AppState& state, StateStore& records);

}  // namespace qm::app
