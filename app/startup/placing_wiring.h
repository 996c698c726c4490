#pragma once

namespace qm::os {
class Desktop;
}

namespace qm::app {

struct PopupRecord;

// Positioning mode, and the queue window's drag by its card: both poll the desktop's pointer and
// sleep on its clock.
void wire_placing(os::Desktop& desktop, PopupRecord& popup);

}  // namespace qm::app
