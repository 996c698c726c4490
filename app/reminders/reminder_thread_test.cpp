// The reminder thread over a real start, on the desktop's manual clock in UTC: when a reminder
// falls due, where it goes, when it is held back, and how the list follows the stored
// assignments, the setting and the day.
#include "app/reminders/reminder_thread.h"

#include "app/reminders/testing/reminder_fixture.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/popup/show_popup.h"
#include "core/settings/settings_store.h"
#include "os/simulated/simulated_monitors.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using testing_reminders::kStartDay;
using testing_reminders::ReminderFixture;

class ReminderThreadTest : public ReminderFixture {
 public:
  std::size_t cards() { return events("notice:reminder").size(); }
};

TEST_F(ReminderThreadTest, ANineOClockReminderIsDueAtNineAndShownAsTheCardOnce) {
  const Id report = clip("weekly numbers", "Weekly report");
  const StoredAssignment nine = reminder(540);
  assign(report, {nine});
  at(8, 59, 59);
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(cards(), 0u);
  at(9, 0, 1);
  EXPECT_EQ(pending(), std::vector<Id>{nine.id});
  ASSERT_EQ(cards(), 1u);
  EXPECT_TRUE(shown());
  const ordered_json card = last("notice:reminder");
  EXPECT_EQ(card["id"], id_text(nine.id));
  EXPECT_EQ(card["title"], "Weekly report");
  EXPECT_EQ(card["place"], "Outlook");
  EXPECT_EQ(card["day"], "Mon");
  EXPECT_EQ(card["minute"], 540);
  EXPECT_EQ(mark_of(nine.id), (ReminderMark{kStartDay, 540}));
  // While it waits, the thread looks every 5 s and shows nothing twice.
  at(9, 0, 6);
  EXPECT_EQ(cards(), 1u);
  EXPECT_EQ(pending(), std::vector<Id>{nine.id});
}

TEST_F(ReminderThreadTest, AStartAfterTheMinuteDeliversAtOnceUnlessMarkedToday) {
  const Id a = clip("a"), b = clip("b");
  StoredAssignment unmarked = reminder(540), marked = reminder(540);
  unmarked.schedule->hours->until = 545;  // the window's end plays no part
  assign(a, {unmarked});
  assign(b, {marked});
  ASSERT_TRUE(update_assignment_data(*state_->store, marked.id, kStartDay, 540));
  at(10, 30, 0);
  EXPECT_EQ(pending(), std::vector<Id>{unmarked.id});
}

TEST_F(ReminderThreadTest, TwoDueAtOneMinuteKeepTheStoresOrderAndAShownCardStaysFirst) {
  const Id a = clip("a", "A"), b = clip("b", "B"), c = clip("c", "C");
  const StoredAssignment first = reminder(540), second = reminder(540);
  assign(a, {first});
  assign(b, {second});
  auto listed = list_reminder_assignments(*state_->store);
  ASSERT_TRUE(listed);
  std::vector<Id> store_order;
  for (const auto& entry : *listed) store_order.push_back(entry.assignment.id);
  at(9, 0, 1);
  EXPECT_EQ(pending(), store_order);
  ASSERT_EQ(cards(), 1u);
  // An earlier reminder set up now goes behind the card on screen, not in front of it.
  const StoredAssignment earlier = reminder(510);
  assign(c, {earlier}, 0);
  at(9, 0, 6);
  const std::vector<Id> now = pending();
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0], store_order[0]);
  EXPECT_EQ(now[1], earlier.id);
}

TEST_F(ReminderThreadTest, MovingAPendingReminderDropsItAndItFallsDueAgainAtItsNewTime) {
  const Id report = clip("report");
  StoredAssignment moved = reminder(540);
  assign(report, {moved});
  at(9, 0, 1);
  ASSERT_EQ(pending().size(), 1u);
  moved.schedule->hours->from = 570;
  assign(report, {moved}, 9 * 3600 + 2);
  at(9, 0, 6);
  EXPECT_TRUE(pending().empty());
  EXPECT_FALSE(shown()) << "the card went with it";
  at(9, 1, 1);
  at(9, 29, 59);
  EXPECT_TRUE(pending().empty());
  at(9, 30, 1);
  EXPECT_EQ(pending(), std::vector<Id>{moved.id});
}

TEST_F(ReminderThreadTest, ClonedDisplaysHoldTheCardBackAndSwitchingOffEmptiesTheListUnmarked) {
  desktop_.monitors().set_display_topology(os::kTopologyClone);
  const Id report = clip("report");
  const StoredAssignment nine = reminder(540);
  assign(report, {nine});
  at(9, 0, 1);
  EXPECT_EQ(pending(), std::vector<Id>{nine.id});
  EXPECT_FALSE(shown());
  EXPECT_EQ(cards(), 0u);
  EXPECT_TRUE(notice_->quiet.load());

  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.schedule_reminders = false; }));
  at(9, 0, 6);
  EXPECT_TRUE(pending().empty()) << "emptied within 5 s";
  EXPECT_FALSE(mark_of(nine.id)) << "not marked";
  at(9, 1, 1);
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.schedule_reminders = true; }));
  at(9, 2, 1);
  EXPECT_EQ(pending(), std::vector<Id>{nine.id}) << "back again once switched on";
  EXPECT_FALSE(shown());

  desktop_.monitors().set_display_topology(os::kTopologyExtend);
  at(9, 2, 6);
  EXPECT_TRUE(shown()) << "extended: the card shows within 5 s";
  EXPECT_EQ(cards(), 1u);
  EXPECT_FALSE(notice_->quiet.load());
}

TEST_F(ReminderThreadTest, PresentingHoldsTheCardBackUntilItEnds) {
  desktop_.monitors().set_user_notification_state(os::kQunsPresentationMode);
  const Id report = clip("report");
  assign(report, {reminder(540)});
  at(9, 0, 1);
  EXPECT_EQ(pending().size(), 1u);
  EXPECT_FALSE(shown());
  desktop_.monitors().set_user_notification_state(os::kQunsAcceptsNotifications);
  at(9, 0, 6);
  EXPECT_TRUE(shown());
}

TEST_F(ReminderThreadTest, AfterMidnightYesterdaysListIsDroppedAndTheHandledSetEmptied) {
  const Id late = clip("late");
  const StoredAssignment night = reminder(1430);
  assign(late, {night});
  at(23, 50, 1);
  ASSERT_EQ(pending(), std::vector<Id>{night.id});
  {
    std::lock_guard lock(notice_->reminder_lock);
    notice_->handled_reminders.insert({Id::random_v4(), 600});
  }
  at(23, 50, 6);
  at(0, 0, 1);
  EXPECT_TRUE(pending().empty());
  EXPECT_FALSE(shown());
  std::lock_guard lock(notice_->reminder_lock);
  EXPECT_TRUE(notice_->handled_reminders.empty());
  EXPECT_EQ(notice_->reminder_date, std::chrono::year_month_day{kStartDay.year() / kStartDay.month() / 3});
}

TEST_F(ReminderThreadTest, AnOpenPopupTakesTheRemindersAndHearsOfThem) {
  const Id report = clip("report");
  const StoredAssignment nine = reminder(540);
  assign(report, {nine});
  show_popup(*popup_, std::nullopt, {PopupRequestKind::BySettings});
  settle();
  ASSERT_TRUE(popup_visible(*popup_));
  at(9, 0, 1);
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(events("popup:reminded", "popup").size(), 1u);
  {
    std::lock_guard lock(popup_->popup_opening.mutex);
    EXPECT_EQ(popup_->popup_opening.reminded, std::vector<Id>{report});
  }
  EXPECT_EQ(mark_of(nine.id), (ReminderMark{kStartDay, 540}));
  EXPECT_EQ(cards(), 0u);
  // Taken once: after the popup closes it does not come back today.
  hide_popup(*popup_, false);
  settle();
  at(9, 1, 1);
  EXPECT_TRUE(pending().empty());
}

TEST_F(ReminderThreadTest, ClipsGoneAndStrangeSchedulesDeliverNothingAndStopNothing) {
  const Id gone = clip("gone");
  assign(gone, {reminder(540)});
  ASSERT_TRUE(state_->store->lock().db().execute_batch("DELETE FROM clips WHERE 1"));
  const Id weekend = clip("weekend");
  assign(weekend, {reminder(540, {AssignmentTarget::Site{"example.org"}}, {Weekday::Sat, Weekday::Sun})});
  const Id none = clip("no days");
  assign(none, {reminder(540, {AssignmentTarget::Site{"example.org"}}, {})});
  // The store keeps no window that starts past the day's last minute or ends before it starts.
  StoredAssignment past_midnight = reminder(1440), backwards = reminder(541);
  backwards.schedule->hours->until = 30;
  assign(clip("past midnight"), {past_midnight});
  assign(clip("backwards"), {backwards});
  at(9, 0, 1);
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(cards(), 0u);
  at(9, 1, 1);
  EXPECT_TRUE(pending().empty());
}

TEST(ReminderWaitTest, OneSecondPastTheNextMinuteOrAtMostFiveSeconds) {
  testing_reminders::LocalZone utc("UTC0");
  constexpr TimeMs kNine = 1'772'442'000'000;  // 2026-03-02T09:00:00Z
  struct Row {
    TimeMs at;
    ReminderWait wait;
    std::chrono::milliseconds expected;
  } rows[] = {
      {kNine, ReminderWait::UntilNextMinute, 61s},
      {kNine + 59'000, ReminderWait::UntilNextMinute, 2s},
      {kNine + 59'500, ReminderWait::UntilNextMinute, 1500ms},
      {kNine + 30'250, ReminderWait::UntilNextMinute, 30750ms},
      {kNine, ReminderWait::Short, 5s},
      {kNine + 57'000, ReminderWait::Short, 4s},
  };
  for (const Row& row : rows) EXPECT_EQ(reminder_wait(row.wait, row.at), row.expected) << row.at;
}

TEST(ReminderPlaceTest, NamesTheProgramTheSiteOrTheFieldsSiteElseItsProgram) {
  AssignmentTarget::Field field;
  field.app = "Browser";
  field.process = "browser";
  EXPECT_EQ(reminder_place({AssignmentTarget::App{"Outlook", {}, {}}}), "Outlook");
  EXPECT_EQ(reminder_place({AssignmentTarget::Site{"example.org"}}), "example.org");
  EXPECT_EQ(reminder_place({field}), "Browser");
  field.domain = "bank.example";
  EXPECT_EQ(reminder_place({field}), "bank.example");
}

}  // namespace
}  // namespace qm::app
