#include "app/windows/notice/popup_reminders.h"

#include <chrono>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/popup/show_popup.h"
#include "app/windows/notice/reminder_card.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/screen/screen_monitors.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

constexpr TimeMs kAssignmentUndoMs = 10'000;

bool card_is_current(const NoticeRecord& state) {
  const std::uint64_t card = state.card_token.load();
  return card != 0 && card == state.sequence.load();
}

}  // namespace

void reminder_card_job(NoticeRecord& state, bool hide) {
  if (!hide) {
    (void)show_reminder_card(state, false, 0);
    return;
  }
  if (card_is_current(state)) hide_notice(state);
}

void hide_reminder_card_if_current(NoticeRecord& state) {
  if (!card_is_current(state)) return;
  state.sequence.fetch_add(1);
  hide_notice(state);
}

void hide_notice_for_popup(NoticeRecord& state) {
  const std::uint64_t copied = state.copied_token.load();
  if (copied != 0 && copied == state.sequence.load()) hide_notice(state);
}

void record_assignment_reminders(Shell& app, std::vector<ShownReminder> marks) {
  if (marks.empty()) return;
  // The job holds the store alone: the application state would keep the desktop's message
  // thread alive on the pool, past a test's desktop.
  auto state = app.state().find<AppState>();
  if (!state || !state->store) return;
  (void)runtime::Runtime::shared().post_blocking([store = state->store, marks = std::move(marks)] {
    for (const ShownReminder& mark : marks) {
      auto recorded = update_assignment_data(*store, mark.reminder_id, mark.date, mark.minute);
      if (!recorded)
        popup_log().warn("recording the reminder of assignment {} failed: {}", id_text(mark.reminder_id),
                         recorded.error().text());
      else if (!*recorded)
        popup_log().warn("recording the reminder of assignment {} failed: {}", id_text(mark.reminder_id),
                         "no such assignment");
    }
  });
}

std::optional<core::ScreenRect> pick_bar_rect(const NoticeRecord& state) {
  std::shared_ptr<PopupRecord> popup = state.app ? state.app->state().find<PopupRecord>() : nullptr;
  const auto foreground = popup ? foreground_window(*popup) : std::nullopt;
  if (!state.screen || !foreground) {
    popup_log().warn("placing the pick's bar failed: {}", "no foreground window");
    return std::nullopt;
  }
  auto monitor = state.screen->monitor_for_window(*foreground);
  if (!monitor) {
    popup_log().warn("placing the pick's bar failed: {}", platform_error_text(monitor.error()));
    return std::nullopt;
  }
  return core::pick_bar_area(*monitor);
}

StashedAssignment stash_assignment_context(PopupRecord& popup, std::shared_ptr<const json::Json> undo, TimeMs now) {
  std::lock_guard lock(popup.assignment_undo.mutex);
  const std::uint64_t token = ++popup.assignment_undo.tokens;
  popup.assignment_undo.stashed = {token, now, std::move(undo), nullptr};
  return {token, now + kAssignmentUndoMs};
}

std::shared_ptr<const json::Json> stashed_assignment_context(PopupRecord& popup, std::uint64_t token) {
  std::lock_guard lock(popup.assignment_undo.mutex);
  const auto& stashed = popup.assignment_undo.stashed;
  return stashed && stashed->token == token ? stashed->data : nullptr;
}

bool reminders_allowed(const AppState& state) {
  if (state.policy_set("DisableAssignments")) return false;
  return !state.settings || state.settings->current_settings().schedule_reminders;
}

void open_popup_for_reminder(Shell& app) {
  auto state = app.state().find<AppState>();
  auto notice = app.state().find<NoticeRecord>();
  // The policy counts as much as the setting: a card left from before the policy goes.
  if (state && !reminders_allowed(*state) && notice) clear_pending_reminders(notice);
  auto popup = app.state().find<PopupRecord>();
  if (!popup || popup_visible(*popup)) return;
  show_popup(*popup, std::nullopt, {PopupRequestKind::BySettings});
}

}  // namespace qm::app
