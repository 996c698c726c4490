#include "app/startup/notice_wiring.h"

#include "app/capture/discard_notice.h"
#include "app/paste/install_paste.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/windows/notice/install_notice.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/notice_timers.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/notice/reminder_card.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/notice/toast.h"
#include "app/windows/popup/popup_record.h"
#include "base/log.h"
#include "os/desktop_clock.h"
#include "os/simulated/desktop.h"

namespace qm::app {

std::shared_ptr<NoticeTimers> notice_timers(os::DesktopClock& clock) {
  auto timers = std::make_shared<NoticeTimers>([&clock] { return clock.steady_now(); },
                                               clock.mode() == os::ClockMode::kManual);
  if (clock.mode() == os::ClockMode::kManual)
    clock.add_advance_listener([weak = std::weak_ptr(timers)] {
      if (auto held = weak.lock()) held->clock_moved();
    });
  return timers;
}

void wire_notice(Shell& app, os::Desktop& desktop, AppState& state, StateStore& records) {
  install_notice(app, state, records.find<PopupRecord>(), notice_timers(desktop.clock()), records);
}

std::function<void(const DiscardNotice&)> discard_toasts(Shell& app) {
  return [&app](const DiscardNotice& notice) {
    auto posted = app.post([&app, notice] { show_toast(app, discarded_clip_toast(notice)); });
    if (!posted) log::get("quillmere_lib::notice").warn("the notice window could not be reached: {}", posted.error());
  };
}

PasteNotices paste_notices(Shell& app, const StateStore& records) {
  PasteNotices notices;
  notices.forget_clip_reminders = [&app](const Id& clip) { forget_clip_reminders(app, true, clip); };
  notices.show_copy_confirmation = [weak = std::weak_ptr(records.find<NoticeRecord>())](
                                       std::optional<std::uint64_t> popup_window, core::ScreenRect rect) {
    if (auto notice = weak.lock())
      post_notice_job(notice, [popup_window, rect](NoticeRecord& s) { show_copy_confirmation(s, popup_window, rect); });
  };
  return notices;
}

}  // namespace qm::app
