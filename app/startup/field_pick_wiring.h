#pragma once

#include <memory>

namespace qm::os {
class Desktop;
}

namespace qm::app {

class Shell;
class StateStore;
struct AppState;

// The field pick over the desktop: the key capture's pick, the main and notice windows, the
// urgent reader's pick job, and the overlay with its scan thread (ended by the exit).
void wire_field_pick(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records);

}  // namespace qm::app
