#include "app/windows/notice/reminder_card.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/windows/notice/notice_window.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

constexpr std::string_view kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

std::string_view weekday_text(std::chrono::year_month_day date) {
  if (!date.ok()) return kWeekdays[0];
  const std::chrono::weekday day{std::chrono::sys_days(date)};
  return kWeekdays[day.iso_encoding() - 1];
}

ShownReminder mark_of(const DueReminder& entry) { return {entry.reminder_id, entry.date, entry.minute}; }

void record(NoticeRecord& state, std::vector<ShownReminder> marks) {
  if (!marks.empty() && state.record_reminder_marks) state.record_reminder_marks(std::move(marks));
}

// The card is the notice on screen.
bool card_current(const NoticeRecord& state) {
  const std::uint64_t card = state.card_token.load();
  return card != 0 && card == state.sequence.load();
}

}  // namespace

json::Json reminder_card_json(const ReminderCard& card) {
  json::Json out = json::Json::object();
  out["id"] = id_text(card.id);
  out["title"] = card.title ? json::Json(*card.title) : json::Json(nullptr);
  out["place"] = card.place;
  out["day"] = weekday_text(card.date);
  out["minute"] = card.minute;
  out["more"] = card.more;
  out["announce"] = card.announce;
  out["corner"] = notice_corner_name(card.corner);
  return out;
}

void emit_notice_reminder(NoticeRecord& state, const ReminderCard& card) {
  if (state.app) (void)state.app->emit(EventTarget::to("notice"), "notice:reminder", reminder_card_json(card));
}

std::uint64_t count_other_due_clips(const std::vector<DueReminder>& due) {
  if (due.empty()) return 0;
  std::unordered_set<Id, IdHash> others;
  for (const DueReminder& entry : due)
    if (entry.clip_id != due.front().clip_id) others.insert(entry.clip_id);
  return others.size();
}

std::vector<ShownReminder> mark_reminders_handled(std::set<std::pair<Id, std::uint16_t>>& handled,
                                                  const std::vector<DueReminder>& entries) {
  std::vector<ShownReminder> marks;
  marks.reserve(entries.size());
  for (const DueReminder& entry : entries) {
    handled.emplace(entry.reminder_id, entry.minute);
    marks.push_back(mark_of(entry));
  }
  return marks;
}

bool show_reminder_card(NoticeRecord& state, bool forced, std::uint64_t number) {
  auto window = notice_window(state);
  if (!window) return false;
  const bool free = !state.styles->is_window(*window) || !state.styles->window_visible(*window);
  if (!card_current(state) && !(forced && number == state.sequence.load()) && !free) return false;
  {
    std::lock_guard lock(state.reminder_lock);
    if (state.due_reminders.empty()) return false;
  }
  if (state.quiet.load()) return false;
  if (state.popup_visible && state.popup_visible()) return false;
  if (state.pick_hint.get()) return false;
  auto place = state.place_card ? state.place_card() : std::nullopt;
  if (!place) return false;

  const std::uint64_t preview = state.preview_token.load();
  if (preview != 0 && preview == state.sequence.load() && state.preview_replaced) state.preview_replaced(preview);
  apply_notice_window_style(state, *window);
  reset_notice_capture(state, *window);
  if (auto done = state.styles->set_window_click_through(*window, false); !done)
    notice_log().warn("the notice window still lets clicks through: {}", platform_error_text(done.error()));
  state.hovered.store(false);
  if (!position_notice_window(state, *window, place->rect)) return false;
  state.corner.set(place->corner);

  const double s = place->width_dip == 0 ? 0 : place->rect.width / static_cast<double>(place->width_dip);
  const bool top = place->corner == NoticeCorner::kTopLeft || place->corner == NoticeCorner::kTopRight;
  const platform::RoundRegion region{core::round_px(15 * s), core::round_px((top ? 15 : 33) * s),
                                     core::round_px((static_cast<double>(place->width_dip) - 30) * s), core::round_px(120 * s), core::round_px(8 * s)};
  if (auto done = state.styles->set_round_region(*window, region); !done)
    notice_log().warn("the reminder window is not clipped to its card: {}", platform_error_text(done.error()));

  ReminderCard card;
  std::optional<ShownReminder> first_shown;
  {
    std::lock_guard lock(state.reminder_lock);
    if (state.due_reminders.empty()) return false;
    DueReminder& entry = state.due_reminders.front();
    const bool was_shown = std::exchange(entry.shown, true);
    card = {entry.reminder_id, entry.title, entry.place, entry.date, entry.minute,
            count_other_due_clips(state.due_reminders), !was_shown, place->corner};
    if (!was_shown) first_shown = mark_of(entry);
  }
  const std::uint64_t n = state.sequence.fetch_add(1) + 1;
  state.card_token.store(n);
  if (first_shown) record(state, {*first_shown});
  emit_notice_reminder(state, card);
  if (auto done = state.styles->show_window_no_activate(*window); !done)
    notice_log().warn("showing the reminder failed: {}", platform_error_text(done.error()));
  return true;
}

void refresh_reminder_card(NoticeRecord& state) {
  if (!card_current(state)) return;
  if (!show_reminder_card(state, false, 0)) hide_notice(state);
}

void drop_pending_reminders(const std::shared_ptr<NoticeRecord>& state, const Id& clip) {
  std::vector<ShownReminder> marks;
  {
    std::lock_guard lock(state->reminder_lock);
    auto& due = state->due_reminders;
    const auto leaving = std::stable_partition(due.begin(), due.end(),
                                               [&](const DueReminder& entry) { return entry.clip_id != clip; });
    const std::vector<DueReminder> gone(leaving, due.end());
    due.erase(leaving, due.end());
    marks = mark_reminders_handled(state->handled_reminders, gone);
  }
  if (marks.empty()) return;
  record(*state, std::move(marks));
  post_notice_refresh(state);
}

bool clear_pending_reminders(const std::shared_ptr<NoticeRecord>& state) {
  bool held = false;
  {
    std::lock_guard lock(state->reminder_lock);
    held = !state->due_reminders.empty();
    state->due_reminders.clear();
  }
  if (held) post_notice_refresh(state);
  return held;
}

void forget_clip_reminders(Shell& app, bool found, const Id& clip) {
  if (!found) return;
  if (auto notice = app.state().find<NoticeRecord>()) drop_pending_reminders(notice, clip);
  if (auto popup = app.state().find<PopupRecord>()) {
    PopupOpening& opening = popup->popup_opening;
    std::lock_guard lock(opening.mutex);
    std::erase(opening.reminded, clip);
  }
  (void)app.emit(EventTarget::all(), "clips:changed", nullptr);
}

std::vector<DueReminder> take_reminders_for_popup(const std::shared_ptr<NoticeRecord>& state) {
  std::vector<DueReminder> taken;
  std::vector<ShownReminder> marks;
  {
    std::lock_guard lock(state->reminder_lock);
    taken = std::exchange(state->due_reminders, {});
    marks = mark_reminders_handled(state->handled_reminders, taken);
  }
  if (taken.empty()) return taken;
  record(*state, std::move(marks));
  post_notice_job(state, [](NoticeRecord& s) {
    if (!card_current(s)) return;
    s.sequence.fetch_add(1);
    hide_notice(s);
  });
  return taken;
}

}  // namespace qm::app
