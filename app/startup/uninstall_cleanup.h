#pragma once

namespace qm::os {
class Desktop;
}

namespace qm::app {

// The uninstaller's road: undoes the program's changes to the system outside its data folder and
// answers the exit code: bit 0 when an undo step failed, bit 1 when Win+V was handed back and is
// still free. No log file, no lock, no window. The undo steps of subsystems still to come (the
// Win+V takeover, the browser host's registration, Windows' clipboard history) have nothing to
// undo yet; the autostart entry is removed.
int uninstall_cleanup(os::Desktop& desktop);

}  // namespace qm::app
