#pragma once

namespace qm::app {

struct PopupRecord;

// Hides the popup, ending what the opening started (positioning mode, the key capture, the
// opening's target preparation), and with `restore_focus` hands the foreground back to the paste
// target. A sticky popup stays on screen: it only hands the keys back. Any thread.
void hide_popup(PopupRecord& popup, bool restore_focus);

}  // namespace qm::app
