#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/clock.h"

namespace qm {
struct AssignmentTarget;
}

namespace qm::app {

class NoticeTimers;
class Shell;
struct AppState;
struct NoticeRecord;
struct PopupRecord;

// What the reminder thread stands on: the desktop's wall clock (read in the local time zone), a
// sleeper on the desktop's clock that the exit stops, and whether the user is presenting (the
// shell's notification state and the display topology).
struct ReminderParts {
  // The records it works on, held weakly: the thread ends with the state's stop steps.
  std::weak_ptr<AppState> state;
  std::weak_ptr<NoticeRecord> notice;
  std::weak_ptr<PopupRecord> popup;
  std::function<TimeMs()> now_ms;
  std::shared_ptr<NoticeTimers> timers;
  std::function<bool()> presenting;  // unset: never
};

// How long the thread waits after a pass: to one second past the next full minute, or (while
// reminders wait, are held back, or the notice page is not ready) at most 5 s.
enum class ReminderWait : std::uint8_t { UntilNextMinute, Short };
std::chrono::milliseconds reminder_wait(ReminderWait wait, TimeMs now_ms);

// The text a reminder names its place by: the program's name, the site, the field's site or else
// its program.
std::string reminder_place(const AssignmentTarget& target);

// One pass: due reminders become the notice window's card, or go to the open popup; the pending
// list follows the stored assignments and the day; reminders are held back while the user
// presents. Never touches a window: window work is posted to the event loop.
ReminderWait run_reminder_pass(Shell& app, const ReminderParts& parts, TimeMs now_ms);

// The thread: a pass at once, then after each wait, until stopped. Stopping wakes it from its
// wait and joins it; so does its end.
class ReminderThread {
 public:
  ReminderThread(Shell& app, ReminderParts parts);  // throws std::system_error when no thread starts
  ~ReminderThread();
  ReminderThread(const ReminderThread&) = delete;
  ReminderThread& operator=(const ReminderThread&) = delete;
  void stop();

 private:
  ReminderParts parts_;
  std::thread thread_;
};

}  // namespace qm::app
