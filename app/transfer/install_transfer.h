#pragma once

namespace qm::app {

class StateStore;

// Registers the transfer subsystem's record: the import file held between the page's commands.
void install_transfer(StateStore& records);

}  // namespace qm::app
