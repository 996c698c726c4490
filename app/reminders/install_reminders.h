#pragma once

#include <memory>

#include "app/reminders/reminder_thread.h"

namespace qm::app {

class Shell;
class StateStore;
struct AppState;

// The reminders' record: the thread and the sleeper it waits on (tests count its waits).
struct RemindersRecord {
  static constexpr std::string_view kStateName = "the reminders' state";
  std::shared_ptr<NoticeTimers> timers;
  std::shared_ptr<ReminderThread> thread;
};

// Start-up's reminder step: the thread runs until the state's stop steps end it. A thread that
// cannot start is logged ("the reminder thread could not start: {}") and the program runs
// without reminders.
// `parts` names the clock, the sleeper and the presenting check; the records are taken from
// `records` (the application state, the notice window's and the popup's).
void start_reminder_thread(Shell& app, ReminderParts parts, StateStore& records);

}  // namespace qm::app
