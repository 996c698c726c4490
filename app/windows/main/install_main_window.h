#pragma once

#include <memory>

namespace qm::app {

class Shell;
class StateStore;
class NoticeTimers;
struct AppState;
struct PopupRecord;

// The main window's install step: its record over the popup's window calls, the reveal's
// fallbacks sleeping on `timers` (the desktop's clock) and ended by a stop step, and the popup's
// seam that opens the main window.
void install_main_window(Shell& app, AppState& state, const std::shared_ptr<PopupRecord>& popup,
                         std::shared_ptr<NoticeTimers> timers, StateStore& records);

}  // namespace qm::app
