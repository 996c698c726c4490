#pragma once

#include <functional>
#include <memory>

namespace qm::os {
class Desktop;
class DesktopClock;
}  // namespace qm::os

namespace qm::app {

class NoticeTimers;
class Shell;
class StateStore;
struct AppState;
struct DiscardNotice;
struct PasteNotices;

// Timers on the desktop's clock for the notice window and the windows that time their hides alike;
// on a manual clock a move of it wakes them.
std::shared_ptr<NoticeTimers> notice_timers(os::DesktopClock& clock);

// The notice window over the popup's record, its timed hides on the desktop's clock.
void wire_notice(Shell& app, os::Desktop& desktop, AppState& state, StateStore& records);

// A refused copy is toasted from the event loop.
std::function<void(const DiscardNotice&)> discard_toasts(Shell& app);

// The port the paste is given to the notice window: a pasted or copied clip's reminders dropped,
// and the copy confirmation shown on the notice window's thread while its record lives.
PasteNotices paste_notices(Shell& app, const StateStore& records);

}  // namespace qm::app
