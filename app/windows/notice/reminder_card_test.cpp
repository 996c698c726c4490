// The reminder card over a real start: what it shows, where it stands, how it yields to other
// notices and to the popup, and how reminders leave the list.
#include "app/windows/notice/reminder_card.h"

#include <chrono>

#include "app/windows/notice/popup_reminders.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/notice/testing/notice_fixture.h"
#include "app/windows/popup/show_popup.h"
#include "core/settings/settings_store.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using namespace std::chrono;
using testing_notice::NoticeFixture;

constexpr year_month_day kMonday = year{2026} / March / 2;

class ReminderCardTest : public NoticeFixture {
 public:
  void SetUp() override {
    NoticeFixture::SetUp();
    stop_reminder_thread();
    notice_->record_reminder_marks = [this](std::vector<ShownReminder> marks) {
      for (auto& mark : marks) marks_.push_back(mark);
    };
  }
  DueReminder due(const Id& clip, std::optional<std::string> title = "Weekly report", std::uint16_t minute = 545) {
    return {"Outlook", std::move(title), Id::random_v4(), clip, kMonday, minute, false};
  }
  void falls_due(std::vector<DueReminder> entries) {
    {
      std::lock_guard lock(notice_->reminder_lock);
      for (auto& entry : entries) notice_->due_reminders.push_back(std::move(entry));
    }
    post_notice_job(notice_, [](NoticeRecord& s) { reminder_card_job(s, false); });
    settle();
  }
  std::size_t due_count() {
    std::lock_guard lock(notice_->reminder_lock);
    return notice_->due_reminders.size();
  }

  Id clip_a_ = Id::random_v4();
  Id clip_b_ = Id::random_v4();
  std::vector<ShownReminder> marks_;
};

TEST_F(ReminderCardTest, TheCardShowsTheFirstDueReminderAndCountsTheOtherClips) {
  page_ready();
  const DueReminder first = due(clip_a_);
  falls_due({first, due(clip_a_, {}, 546), due(clip_b_)});
  ASSERT_TRUE(shown());
  ordered_json expected = {{"id", id_text(first.reminder_id)}, {"title", "Weekly report"}, {"place", "Outlook"},
                           {"day", "Mon"}, {"minute", 545}, {"more", 1}, {"announce", true},
                           {"corner", "bottomRight"}};
  EXPECT_EQ(last("notice:reminder"), expected);
  EXPECT_EQ(marks_, (std::vector<ShownReminder>{{first.reminder_id, kMonday, 545}}));
  // A 168-DIP window whose card keeps 15 DIP from its sides and 33 from its top.
  EXPECT_EQ(rect(), (os::Rect{1490, 872, 1920, 1040}));
  const auto region = desktop_.windows().snapshot(window("notice"))->region.value();
  EXPECT_EQ(region.rect, (os::Rect{15, 33, 15 + 400 + 1, 33 + 120 + 1}));

  // A refresh shows it again, no longer announced and not recorded twice.
  post_notice_refresh(notice_);
  settle();
  expected["announce"] = false;
  EXPECT_EQ(last("notice:reminder"), expected);
  EXPECT_EQ(marks_.size(), 1u);
}

TEST_F(ReminderCardTest, TheCardIsClippedBelowTheTopByItsCorner) {
  struct Row {
    os::Taskbar taskbar;
    const char* corner;
    std::int32_t card_top;
  };
  const Row rows[] = {
      {{os::TaskbarEdge::kTop, {0, 0, 1920, 40}}, "topRight", 15},
      {{os::TaskbarEdge::kLeft, {0, 0, 48, 1080}}, "bottomLeft", 33},
  };
  page_ready();
  for (const Row& row : rows) {
    desktop_.monitors().set_taskbar(row.taskbar);
    falls_due({due(clip_a_)});
    post_notice_refresh(notice_);
    settle();
    EXPECT_EQ(last("notice:reminder")["corner"], row.corner);
    EXPECT_EQ(desktop_.windows().snapshot(window("notice"))->region->rect.top, row.card_top) << row.corner;
  }
}

TEST_F(ReminderCardTest, AnUntitledClipAndTitlesOfAnyScriptReachThePageAsValidJson) {
  page_ready();
  falls_due({due(clip_a_, std::nullopt)});
  EXPECT_TRUE(last("notice:reminder")["title"].is_null());
  for (std::string title : {std::string("Bericht \xC3"), std::string(20000, 'y'), std::string("\"\\\x07 東京")}) {
    {
      std::lock_guard lock(notice_->reminder_lock);
      notice_->due_reminders.front().title = title;
      notice_->due_reminders.front().place = title;
    }
    post_notice_refresh(notice_);
    settle();
    EXPECT_TRUE(ordered_json::accept(events("notice:reminder").back().payload));
  }
}

TEST_F(ReminderCardTest, AReminderDueWhileAToastShowsWaitsForTheToastsEnd) {
  page_ready();
  show_toast(shell_, Toast{"toast.copyFailed"});
  settle();
  falls_due({due(clip_a_)});
  EXPECT_TRUE(events("notice:reminder").empty());
  advance(3200ms, {1, 1});
  ASSERT_EQ(events("notice:reminder").size(), 1u);
  EXPECT_TRUE(shown());
}

TEST_F(ReminderCardTest, PastingTheClipRemovesItsRemindersAndTheLastCardHides) {
  page_ready();
  falls_due({due(clip_a_)});
  const std::size_t told = events("clips:changed", "popup").size();
  forget_clip_reminders(shell_, false, clip_a_);
  settle();
  EXPECT_EQ(due_count(), 1u);
  EXPECT_EQ(events("clips:changed", "popup").size(), told);

  forget_clip_reminders(shell_, true, clip_a_);
  settle();
  EXPECT_EQ(due_count(), 0u);
  EXPECT_FALSE(shown());
  EXPECT_EQ(events("clips:changed", "popup").size(), told + 1);
  EXPECT_EQ(marks_.size(), 2u) << "once shown, once handled";
  EXPECT_TRUE(notice_->handled_reminders.contains({marks_[0].reminder_id, 545}));
}

TEST_F(ReminderCardTest, DroppingOneClipsRemindersMovesTheCardOn) {
  page_ready();
  const DueReminder other = due(clip_b_, "Invoice");
  falls_due({due(clip_a_), other});
  drop_pending_reminders(notice_, clip_a_);
  settle();
  EXPECT_EQ(last("notice:reminder")["id"], id_text(other.reminder_id));
  EXPECT_EQ(last("notice:reminder")["more"], 0);
}

TEST_F(ReminderCardTest, OpeningThePopupTakesEveryDueReminderAndHidesTheCard) {
  page_ready();
  falls_due({due(clip_a_), due(clip_b_)});
  ASSERT_TRUE(shown());
  show_popup(*popup_, std::nullopt, {PopupRequestKind::BySettings});
  settle();
  EXPECT_EQ(due_count(), 0u);
  EXPECT_FALSE(shown());
  {
    std::lock_guard lock(popup_->popup_opening.mutex);
    EXPECT_EQ(popup_->popup_opening.reminded, (std::vector<Id>{clip_a_, clip_b_}));
  }
  EXPECT_EQ(notice_->handled_reminders.size(), 2u);
  // The card waits while the popup is open.
  falls_due({due(clip_a_, "Again", 600)});
  EXPECT_FALSE(shown());
}

TEST_F(ReminderCardTest, OpeningThePopupForAReminderWithRemindersOffEmptiesTheWaitingCards) {
  page_ready();
  falls_due({due(clip_a_), due(clip_b_)});
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.schedule_reminders = false; }));
  const std::size_t hidden_before = events("notice:hidden").size();
  open_popup_for_reminder(shell_);
  settle();
  EXPECT_EQ(due_count(), 0u);
  EXPECT_EQ(events("notice:hidden").size(), hidden_before + 1) << "refreshed once: the card hides";
  EXPECT_TRUE(shown("popup"));

  // With the popup on screen and nothing waiting, the job neither moves it nor posts.
  const os::Rect placed = rect("popup");
  desktop_.windows().user_activates(editor_);
  open_popup_for_reminder(shell_);
  settle();
  EXPECT_EQ(rect("popup"), placed);
  EXPECT_EQ(desktop_.windows().get_foreground_window(), editor_);
  EXPECT_EQ(events("notice:hidden").size(), hidden_before + 1);
}

TEST_F(ReminderCardTest, TheCardsHideJobsLeaveANewerNoticeAlone) {
  page_ready();
  falls_due({due(clip_a_)});
  show_toast(shell_, Toast{"toast.copyFailed"});
  settle();
  post_notice_job(notice_, [](NoticeRecord& s) { reminder_card_job(s, true); });
  post_notice_job(notice_, [](NoticeRecord& s) { hide_reminder_card_if_current(s); });
  settle();
  EXPECT_TRUE(shown());
  EXPECT_TRUE(events("notice:hidden").empty());
  // While the card is the notice on screen, its end hides it and its timers find a newer number.
  advance(3200ms, {1, 1});
  const std::uint64_t card = notice_->sequence.load();
  ASSERT_EQ(notice_->card_token.load(), card);
  post_notice_job(notice_, [](NoticeRecord& s) { hide_reminder_card_if_current(s); });
  settle();
  EXPECT_FALSE(shown());
  EXPECT_EQ(notice_->sequence.load(), card + 1);
}

TEST_F(ReminderCardTest, QuietTimesKeepTheCardBack) {
  page_ready();
  notice_->quiet.store(true);
  falls_due({due(clip_a_)});
  EXPECT_FALSE(shown());
  notice_->quiet.store(false);
  post_notice_job(notice_, [](NoticeRecord& s) { reminder_card_job(s, false); });
  settle();
  EXPECT_TRUE(shown());
}

TEST_F(ReminderCardTest, ARecordedMarkForAMissingAssignmentIsLogged) {
  const Id gone = Id::random_v4();
  record_assignment_reminders(shell_, {{gone, kMonday, 545}});
  for (int i = 0; i < 1000 && !log_.contains("recording the reminder of assignment"); ++i)
    std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(log_.contains(fmt::format("recording the reminder of assignment {} failed: no such assignment", id_text(gone))));
}

TEST_F(ReminderCardTest, OnlyTheLatestAssignmentChangeCanBeUndone) {
  const TimeMs now = 1'772'438'400'000;
  const auto first = stash_assignment_context(*popup_, toast_args({{"clip", "a"}}), now);
  const auto second = stash_assignment_context(*popup_, toast_args({{"clip", "b"}}), now + 5);
  EXPECT_EQ(second.token, first.token + 1);
  EXPECT_EQ(second.until_ms, now + 5 + 10'000);
  EXPECT_FALSE(stashed_assignment_context(*popup_, first.token));
  ASSERT_TRUE(stashed_assignment_context(*popup_, second.token));
  EXPECT_EQ((*stashed_assignment_context(*popup_, second.token))["clip"], "b");
}

TEST_F(ReminderCardTest, ThePickBarAt120DpiIs760By120AtLeft580) {
  os::MonitorLayout layout;
  layout.bounds = {0, 0, 1920, 1080};
  layout.work = {0, 0, 1920, 1040};
  layout.dpi = 120;
  layout.primary = true;
  layout.device_name = R"(\\.\DISPLAY1)";
  desktop_.monitors().update_monitor(desktop_.monitors().primary_monitor(), layout);
  EXPECT_EQ(pick_bar_rect(*notice_), (core::ScreenRect{580, 0, 760, 120}));
}

}  // namespace
}  // namespace qm::app
