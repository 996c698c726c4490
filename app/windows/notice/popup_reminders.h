#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/windows/notice/notice_record.h"
#include "base/clock.h"

namespace qm::app {

class Shell;
struct AppState;

// The reminder thread's card jobs (event loop): show the first due reminder, or, with `hide`,
// hide the window while the card is the current notice.
void reminder_card_job(NoticeRecord& state, bool hide);
// The card, when it is the notice on screen, ends: its pending timed hide sees a newer number.
void hide_reminder_card_if_current(NoticeRecord& state);
// The popup opens over a copy confirmation: the confirmation goes (event loop).
void hide_notice_for_popup(NoticeRecord& state);

// Records, on the blocking pool, that the reminders were shown on their day and minute, each in
// its assignment's data; answers at once. A failing entry is logged and the next one follows.
void record_assignment_reminders(Shell& app, std::vector<ShownReminder> marks);
// The field pick's bar: 608 x 96 DIP at the top of the foreground window's monitor's work area;
// none (logged) without a monitor.
std::optional<core::ScreenRect> pick_bar_rect(const NoticeRecord& state);

// The popup's undo of its last assignment change: each stash replaces the one before; the answer
// is its token and the end of its undo time (10 s on), in milliseconds since 1970.
struct StashedAssignment {
  std::uint64_t token = 0;
  TimeMs until_ms = 0;
};
StashedAssignment stash_assignment_context(PopupRecord& popup, std::shared_ptr<const json::Json> undo, TimeMs now);
// The stashed undo data under `token`; none once a later stash replaced it.
std::shared_ptr<const json::Json> stashed_assignment_context(PopupRecord& popup, std::uint64_t token);

// Reminders may be delivered: assignments are not switched off by policy (`DisableAssignments`)
// and the setting `scheduleReminders` is on.
bool reminders_allowed(const AppState& state);

// The reminder card's "open the popup" (event loop): with reminders switched off the waiting
// cards go first; then the popup opens by the settings unless it is on screen already.
void open_popup_for_reminder(Shell& app);

}  // namespace qm::app
