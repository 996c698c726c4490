#include "app/reminders/install_reminders.h"

#include <system_error>

#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/notice/notice_timers.h"
#include "base/log.h"

namespace qm::app {

void start_reminder_thread(Shell& app, ReminderParts parts, StateStore& records) {
  const auto state = records.find<AppState>();
  if (!state) return;
  parts.state = state;
  parts.notice = records.find<NoticeRecord>();
  parts.popup = records.find<PopupRecord>();
  if (!parts.timers) parts.timers = std::make_shared<NoticeTimers>();
  auto record = std::make_shared<RemindersRecord>();
  record->timers = parts.timers;
  try {
    record->thread = std::make_shared<ReminderThread>(app, std::move(parts));
  } catch (const std::system_error& error) {
    log::get("quillmere_lib::startup").warn("the reminder thread could not start: {}", error.what());
    return;
  }
  state->run->add_stop_step([thread = record->thread]() mutable {
    thread->stop();
    thread.reset();
  });
  records.manage<RemindersRecord>(record);
}

}  // namespace qm::app
