#include "app/windows/notice/install_notice.h"

#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/field_assist/field_assist_record.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/notice/popup_reminders.h"
#include "app/windows/notice/reminder_card.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/popup/popup_windows.h"

namespace qm::app {

void install_notice(Shell& app, AppState& state, const std::shared_ptr<PopupRecord>& popup, std::shared_ptr<NoticeTimers> timers,
                    StateStore& records) {
  auto notice = std::make_shared<NoticeRecord>();
  notice->app = &app;
  if (popup->system) notice->system.emplace(*popup->system);
  notice->screen = popup->screen;
  notice->styles = popup->styles;
  notice->windows_build = state.theme_readers.windows_build;
  if (timers) notice->timers = std::move(timers);
  const std::weak_ptr<NoticeRecord> weak = notice;

  notice->popup_visible = [weak_popup = std::weak_ptr(popup)] {
    auto held = weak_popup.lock();
    return held && popup_visible(*held);
  };
  notice->place_card = [weak]() -> std::optional<NoticePlacement> {
    auto held = weak.lock();
    if (!held) return std::nullopt;
    return place_notice_window(*held, core::kReminderWindowHeightDip, core::reminder_card_rect);
  };
  notice->record_reminder_marks = [&app](std::vector<ShownReminder> marks) {
    record_assignment_reminders(app, std::move(marks));
  };
  notice->place_pick_bar = [weak]() -> std::optional<core::ScreenRect> {
    auto held = weak.lock();
    return held ? pick_bar_rect(*held) : std::nullopt;
  };

  notice->preview_replaced = [&app](std::uint64_t number) {
    auto assist = app.state().find<FieldAssistRecord>();
    if (assist && assist->seams.channel) (void)assist->seams.channel(PreviewReplaced{number});
  };

  popup->seams.hide_notice_for_popup = [weak] {
    if (auto held = weak.lock()) hide_notice_for_popup(*held);
  };
  popup->seams.take_reminders_for_popup = [weak] {
    std::vector<Id> clips;
    if (auto held = weak.lock())
      for (const DueReminder& entry : take_reminders_for_popup(held)) clips.push_back(entry.clip_id);
    return clips;
  };
  popup->seams.show_toast = [&app](std::string_view key) { show_toast(app, Toast{std::string(key)}); };
  popup->seams.post_notice_refresh = [weak] {
    if (auto held = weak.lock()) post_notice_refresh(held);
  };

  state.run->add_stop_step([timers = notice->timers] { timers->stop(); });
  records.manage<NoticeRecord>(notice);
}

}  // namespace qm::app
