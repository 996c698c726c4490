#pragma once

#include <memory>

namespace qm::os {
class Desktop;
}

namespace qm::app {

class Shell;
class StateStore;
struct AppState;

// Field assist over the desktop: the windows it judges, the popup it steps aside for, the trigger
// look-up through the urgent reader; then its thread "quillmere-field-assist", which reads the
// assignments in force at once. The exit closes its channel and joins it.
void wire_field_assist(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records);

}  // namespace qm::app
