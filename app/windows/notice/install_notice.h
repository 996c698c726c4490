#pragma once

#include <memory>

namespace qm::app {

class Shell;
class StateStore;
class NoticeTimers;
struct AppState;
struct PopupRecord;

// The notice window's install step: its record over the popup's window calls, with the
// callbacks start-up owes it (whether the popup is visible, the card's and the pick bar's
// places, the recording of shown reminders, field assist's preview-replaced message), and the
// popup's seams to it (the copy confirmation hides, due reminders go to the popup, toasts). The
// timers stop with the state's stop steps. Registers the record and field assist's, whose seams stay
// unset until field assist is wired.
void install_notice(Shell& app, AppState& state, const std::shared_ptr<PopupRecord>& popup, std::shared_ptr<NoticeTimers> timers,
                    StateStore& records);

}  // namespace qm::app
