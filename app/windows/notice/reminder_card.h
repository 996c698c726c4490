#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/windows/notice/notice_record.h"

namespace qm::app {

class Shell;

// What "notice:reminder" carries.
struct ReminderCard {
  Id id;
  std::optional<std::string> title;
  std::string place;
  std::chrono::year_month_day date{};
  std::uint16_t minute = 0;
  std::uint64_t more = 0;
  bool announce = false;
  NoticeCorner corner = NoticeCorner::kBottomRight;
};
json::Json reminder_card_json(const ReminderCard& card);
void emit_notice_reminder(NoticeRecord& state, const ReminderCard& card);

// How many other clips than the first entry's have due reminders.
std::uint64_t count_other_due_clips(const std::vector<DueReminder>& due);
// Notes the entries as handled (each pair once) and answers their marks, in order.
std::vector<ShownReminder> mark_reminders_handled(std::set<std::pair<Id, std::uint16_t>>& handled,
                                                  const std::vector<DueReminder>& entries);

// Shows the first due reminder as the card (event loop); false when another notice is up (unless
// `forced` with the current `number`), nothing is due, the user must not be disturbed, the popup
// is open, the pick's bar is up or the card cannot be placed.
bool show_reminder_card(NoticeRecord& state, bool forced, std::uint64_t number);
// The card, while it is the current notice, shows the now first due reminder again, or the
// window hides when none is left.
void refresh_reminder_card(NoticeRecord& state);

// Every due reminder leaves the list unhandled (reminders were switched off); a visible card
// goes. False when the list was empty.
bool clear_pending_reminders(const std::shared_ptr<NoticeRecord>& state);
// The clip's due reminders leave the list as handled; a visible card moves on.
void drop_pending_reminders(const std::shared_ptr<NoticeRecord>& state, const Id& clip);
// A clip was pasted or copied: its reminders go, also from the popup's reminded clips, and the
// pages hear "clips:changed". Nothing unless `found`.
void forget_clip_reminders(Shell& app, bool found, const Id& clip);
// The popup opens: it takes every due reminder, and a visible card hides.
std::vector<DueReminder> take_reminders_for_popup(const std::shared_ptr<NoticeRecord>& state);

}  // namespace qm::app
