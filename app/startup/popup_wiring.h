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

// The popup over the queue window's record, key capture and the icons' stores (all found in
// `records`), its text recognition the module beside the program; each opening describes its
// target on `jobs`, reading a browser's page through UI Automation.
void wire_popup(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records,
                runtime::Runtime& jobs);

}  // namespace qm::app
