#include "app/reminders/reminder_thread.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/notice_timers.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/notice/popup_reminders.h"
#include "app/windows/notice/reminder_card.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "base/log.h"
#include "core/assignments/assignment_target.h"
#include "core/placeholders/local_moment.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

using std::chrono::year_month_day;
using Key = std::pair<Id, std::uint16_t>;

constexpr auto kShortWait = std::chrono::seconds(5);

log::Logger& reminders_log() { return log::get("quillmere_lib::reminders"); }

struct Now {
  year_month_day today{};
  Weekday weekday = Weekday::Mon;
  std::uint16_t minute = 0;
};

Now local_now(TimeMs ms) {
  const LocalMoment moment = local_moment(ms);
  Now now;
  now.today = year_month_day{std::chrono::year{moment.date.year}, std::chrono::month{moment.date.month},
                             std::chrono::day{moment.date.day}};
  const std::chrono::weekday day{std::chrono::sys_days(now.today)};
  now.weekday = static_cast<Weekday>(day.iso_encoding() - 1);
  now.minute = static_cast<std::uint16_t>(std::min<std::uint32_t>(moment.seconds_of_day / 60, 1439));
  return now;
}

bool has_day(const Schedule& schedule, Weekday day) {
  return std::find(schedule.days.begin(), schedule.days.end(), day) != schedule.days.end();
}

// Step 5: the list follows the stored reminders and the day. Answers the keys the pass must not
// deliver again: the pending assignments and the handled set.
struct ListFacts {
  std::unordered_set<Id, IdHash> pending;
  std::set<Key> handled;
  bool empty = true;
};

ListFacts bring_list_up_to_date(const std::shared_ptr<NoticeRecord>& notice, const Now& now,
                                const std::vector<ReminderAssignment>& stored) {
  std::unordered_map<Id, const ReminderAssignment*, IdHash> by_id;
  for (const ReminderAssignment& entry : stored) by_id.emplace(entry.assignment.id, &entry);
  ListFacts facts;
  bool changed = false;
  {
    std::lock_guard lock(notice->reminder_lock);
    // A new day empties the handled set; before the first pass set a day (the popup may have
    // taken reminders already), what it holds is today's.
    if (notice->reminder_date != now.today) {
      if (notice->reminder_date != year_month_day{}) notice->handled_reminders.clear();
      notice->reminder_date = now.today;
    }
    std::erase_if(notice->due_reminders, [&](DueReminder& entry) {
      const auto found = by_id.find(entry.reminder_id);
      const bool keep = found != by_id.end() && found->second->assignment.schedule->hours->from == entry.minute &&
                        entry.date == now.today;
      if (!keep) {
        changed = true;
        return true;
      }
      if (entry.clip_id != found->second->clip_id) {
        entry.clip_id = found->second->clip_id;
        changed = true;
      }
      return false;
    });
    for (const DueReminder& entry : notice->due_reminders) facts.pending.insert(entry.reminder_id);
    facts.handled = notice->handled_reminders;
    facts.empty = notice->due_reminders.empty();
  }
  if (changed) post_notice_refresh(notice);
  return facts;
}

// Step 6: due today at or after its minute, not marked for today, not pending, not handled; by
// minute, the store's order kept within one minute.
std::vector<const ReminderAssignment*> collect_due(const std::vector<ReminderAssignment>& stored, const Now& now,
                                                   const ListFacts& facts) {
  std::vector<const ReminderAssignment*> due;
  for (const ReminderAssignment& entry : stored) {
    const Schedule& schedule = *entry.assignment.schedule;
    const std::uint16_t from = schedule.hours->from;
    if (!has_day(schedule, now.weekday) || now.minute < from) continue;
    if (entry.reminded_day == now.today && entry.reminded_minute == from) continue;
    if (facts.pending.contains(entry.assignment.id) || facts.handled.contains({entry.assignment.id, from})) continue;
    due.push_back(&entry);
  }
  std::stable_sort(due.begin(), due.end(), [](const ReminderAssignment* a, const ReminderAssignment* b) {
    return a->assignment.schedule->hours->from < b->assignment.schedule->hours->from;
  });
  return due;
}

// Step 9: the entries, each with its clip's title; a clip that cannot be read is tried again in
// the next pass, a clip that is gone is passed by.
std::vector<DueReminder> make_entries(AppState& state, const std::vector<const ReminderAssignment*>& due,
                                      const Now& now) {
  std::vector<DueReminder> out;
  for (const ReminderAssignment* entry : due) {
    auto clip = state.store->get_clip(entry->clip_id);
    if (!clip) {
      reminders_log().warn("the clip of reminder {} could not be read: {}", id_text(entry->assignment.id),
                           clip.error().text());
      continue;
    }
    if (!*clip) continue;
    out.push_back({reminder_place(entry->assignment.target), (*clip)->title, entry->assignment.id, entry->clip_id,
                   now.today, entry->assignment.schedule->hours->from, false});
  }
  return out;
}

// True when the release posted the card's showing.
bool hold_back(const std::shared_ptr<NoticeRecord>& notice, bool held) {
  if (notice->quiet.exchange(held) == held) return false;
  return post_notice_job(notice, [held](NoticeRecord& s) { reminder_card_job(s, held); }) && !held;
}

// Step 10: an open popup takes the pending reminders and the new ones. False when no opening is
// live and the notice window is to have them.
bool hand_to_popup(Shell& app, const std::shared_ptr<NoticeRecord>& notice, PopupRecord& popup,
                   const std::vector<DueReminder>& fresh) {
  PopupOpening& opening = popup.popup_opening;
  std::lock_guard lock(opening.mutex);
  if (!opening.open) return false;
  std::vector<DueReminder> taken = take_reminders_for_popup(notice);
  std::vector<ShownReminder> marks;
  {
    std::lock_guard list(notice->reminder_lock);
    marks = mark_reminders_handled(notice->handled_reminders, fresh);
  }
  if (!marks.empty() && notice->record_reminder_marks) notice->record_reminder_marks(std::move(marks));
  const std::size_t before = opening.reminded.size();
  for (const std::vector<DueReminder>* list : {static_cast<const std::vector<DueReminder>*>(&taken), &fresh})
    for (const DueReminder& entry : *list)
      if (std::find(opening.reminded.begin(), opening.reminded.end(), entry.clip_id) == opening.reminded.end())
        opening.reminded.push_back(entry.clip_id);
  if (opening.reminded.size() > before) (void)app.emit(EventTarget::to("popup"), "popup:reminded", nullptr);
  return true;
}

// Step 11: the new entries join the list by minute, never in front of a first entry on screen.
// True when one was added.
bool add_to_list(const std::shared_ptr<NoticeRecord>& notice, std::vector<DueReminder> fresh, const Now& now) {
  bool added = false;
  std::lock_guard lock(notice->reminder_lock);
  auto& list = notice->due_reminders;
  for (DueReminder& entry : fresh) {
    const bool pending = std::any_of(list.begin(), list.end(),
                                     [&](const DueReminder& e) { return e.reminder_id == entry.reminder_id; });
    if (pending || notice->handled_reminders.contains({entry.reminder_id, entry.minute})) continue;
    auto at = std::find_if(list.begin(), list.end(), [&](const DueReminder& e) { return e.minute > entry.minute; });
    if (at == list.begin() && !list.empty() && list.front().shown) ++at;
    list.insert(at, std::move(entry));
    added = true;
  }
  if (notice->reminder_date == year_month_day{}) notice->reminder_date = now.today;
  return added;
}

bool notice_visible(const NoticeRecord& notice) {
  const auto window = notice.app ? notice.app->window_handle("notice") : std::nullopt;
  return window && notice.styles && notice.styles->window_visible(*window);
}

bool page_ready(NoticeRecord& notice) {
  std::lock_guard lock(notice.page_lock);
  return notice.page_ready;
}

}  // namespace

std::chrono::milliseconds reminder_wait(ReminderWait wait, TimeMs now_ms) {
  const LocalMoment moment = local_moment(now_ms);
  const std::uint32_t second = moment.seconds_of_day % 60;
  const TimeMs fraction = ((now_ms % 1000) + 1000) % 1000;
  // One second past the next full minute; a leap second's 60th waits one second.
  const auto until_minute = second >= 60 ? std::chrono::milliseconds(1000)
                                         : std::chrono::milliseconds((61 - second) * 1000 - fraction);
  return wait == ReminderWait::Short ? std::min<std::chrono::milliseconds>(kShortWait, until_minute) : until_minute;
}

std::string reminder_place(const AssignmentTarget& target) {
  if (const auto* app = target.app()) return app->name;
  if (const auto* site = target.site()) return site->domain;
  if (const auto* field = target.field()) return field->domain.value_or(field->app);
  return {};
}

ReminderWait run_reminder_pass(Shell& app, const ReminderParts& parts, TimeMs now_ms) {
  const Now now = local_now(now_ms);
  auto state = parts.state.lock();
  auto notice = parts.notice.lock();
  if (!state || !notice || !state->store) return ReminderWait::UntilNextMinute;
  if (!reminders_allowed(*state)) {
    (void)clear_pending_reminders(notice);
    return ReminderWait::UntilNextMinute;
  }
  if (!page_ready(*notice)) return ReminderWait::Short;

  auto stored = list_reminder_assignments(*state->store);
  if (!stored) {
    reminders_log().warn("reading the reminders failed: {}", stored.error().text());
    return ReminderWait::UntilNextMinute;
  }
  const ListFacts facts = bring_list_up_to_date(notice, now, *stored);
  const std::vector<const ReminderAssignment*> due = collect_due(*stored, now, facts);
  if (due.empty() && facts.empty) return ReminderWait::UntilNextMinute;

  const bool held = parts.presenting && parts.presenting();
  const bool released = hold_back(notice, held);
  std::vector<DueReminder> fresh = make_entries(*state, due, now);

  auto popup = parts.popup.lock();
  if (popup && popup_visible(*popup) && !popup->placing_active.load() && hand_to_popup(app, notice, *popup, fresh))
    return held ? ReminderWait::Short : ReminderWait::UntilNextMinute;

  const bool added = add_to_list(notice, std::move(fresh), now);
  // A release has posted the card's showing already.
  if (!released && (added || !notice_visible(*notice))) (void)post_notice_job(notice, [](NoticeRecord& s) { reminder_card_job(s, false); });
  bool empty = false;
  {
    std::lock_guard lock(notice->reminder_lock);
    empty = notice->due_reminders.empty();
  }
  return empty && !held ? ReminderWait::UntilNextMinute : ReminderWait::Short;
}

ReminderThread::ReminderThread(Shell& app, ReminderParts parts) : parts_(std::move(parts)) {
  thread_ = std::thread([&app, parts = parts_] {
    for (;;) {
      const TimeMs now = parts.now_ms();
      const ReminderWait wait = run_reminder_pass(app, parts, now);
      const auto deadline = parts.timers->now() + reminder_wait(wait, now);
      if (!parts.timers->sleep_until(deadline)) return;
    }
  });
}

ReminderThread::~ReminderThread() { stop(); }

void ReminderThread::stop() {
  parts_.timers->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace qm::app
