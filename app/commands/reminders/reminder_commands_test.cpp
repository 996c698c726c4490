// The reminder card's commands through the real dispatcher over a real start, on reminders the
// reminder thread delivered on the desktop's manual clock.
#include "app/commands/reminders/reminder_commands.h"

#include "app/reminders/testing/reminder_fixture.h"
#include "app/state/platform_services.h"
#include "app/windows/popup/popup_windows.h"
#include "core/keys/hotkey.h"
#include "core/queue/paste_queue.h"
#include "core/settings/settings_store.h"
#include "platform/hotkey/hotkey_slot.h"

namespace qm::app {
namespace {

using testing_reminders::kStartDay;
using testing_reminders::ReminderFixture;

class ReminderCommandsTest : public ReminderFixture {
 public:
  // A clip with a 09:00 reminder that fell due and shows as the card.
  void SetUp() override {
    ReminderFixture::SetUp();
    if (HasFatalFailure()) return;
    report_ = clip("weekly numbers", "Weekly report");
    nine_ = reminder(540);
    assign(report_, {nine_});
    at(9, 0, 1);
    ASSERT_EQ(pending(), std::vector<Id>{nine_.id});
  }
  std::string call(std::string_view command, ordered_json args = ordered_json::object()) {
    auto answer = shell_.invoke("notice", std::string(command), args).wait();
    settle();
    if (!answer) return "no answer";
    return answer->ok ? answer->text : "error: " + answer->text;
  }
  std::string id_arg(const Id& id) { return id_text(id); }
  // The last toast the notice window showed: its key and arguments.
  ordered_json last_toast() {
    auto shows = events("notice:show");
    return shows.empty() ? ordered_json() : ordered_json::parse(shows.back().payload)["message"];
  }
  bool handled(const Id& assignment, std::uint16_t minute) {
    std::lock_guard lock(notice_->reminder_lock);
    return notice_->handled_reminders.contains({assignment, minute});
  }

  Id report_;
  StoredAssignment nine_;
};

struct QueueRow {
  const char* name;
  bool hotkey;
  bool queued_before;
  const char* toast;
};

class ReminderQueueTest : public ReminderCommandsTest, public ::testing::WithParamInterface<QueueRow> {};

TEST_P(ReminderQueueTest, QueuesTheClipWithItsToastAndHandlesTheReminder) {
  const QueueRow& row = GetParam();
  if (row.hotkey) {
    ASSERT_EQ(state_->platform->hotkeys.paste_next->hotkey_set_binding(*parse_hotkey("Ctrl+Shift+V")),
              platform::HotkeyOutcome::Registered);
  }
  if (row.queued_before) {
    ASSERT_TRUE(state_->paste_queue->queue_add_if_absent(report_));
  }
  EXPECT_EQ(call("reminder_queue", {{"id", id_arg(nine_.id)}}), "null");
  ordered_json expected = {{"key", row.toast}};
  if (!row.queued_before) expected["args"] = row.hotkey ? ordered_json{{"count", 1}, {"hotkey", "Ctrl+Shift+V"}}
                                                       : ordered_json{{"count", 1}};
  EXPECT_EQ(last_toast(), expected);
  EXPECT_EQ(state_->paste_queue->queue_len(), 1u);
  EXPECT_TRUE(state_->paste_queue->queue_contains(report_));
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(handled(nine_.id, 540));
  // Handled today: it does not come back.
  at(9, 1, 1);
  EXPECT_TRUE(pending().empty());
}

INSTANTIATE_TEST_SUITE_P(Toasts, ReminderQueueTest,
                         ::testing::Values(QueueRow{"WithoutAPasteNextHotkey", false, false, "toast.copiedToQueue"},
                                           QueueRow{"WithAPasteNextHotkey", true, false, "toast.reminderQueued"},
                                           QueueRow{"AlreadyQueued", false, true, "toast.copyToQueueAlready"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReminderCommandsTest, RemindersSwitchedOffQueueNothingAndEmptyTheList) {
  struct Row {
    const char* what;
    bool policy;
    const char* toast;
  } rows[] = {{"the setting is off", false, "toast.reminderGone"}, {"the policy forbids", true, "toast.assignmentsManaged"}};
  StoredAssignment due = nine_;
  for (const Row& row : rows) {
    if (pending().empty()) {
      // Another reminder falls due with reminders on again.
      set_policy(false);
      ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.schedule_reminders = true; }));
      due = reminder(545);
      assign(clip("another"), {due}, 0);
      at(9, 5, 1);
      ASSERT_EQ(pending(), std::vector<Id>{due.id}) << row.what;
    }
    if (row.policy) {
      set_policy(true);
    } else {
      ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.schedule_reminders = false; }));
    }
    EXPECT_EQ(call("reminder_queue", {{"id", id_arg(due.id)}}), "null");
    EXPECT_EQ(last_toast(), (ordered_json{{"key", row.toast}})) << row.what;
    EXPECT_TRUE(pending().empty()) << row.what;
    EXPECT_FALSE(handled(due.id, due.schedule->hours->from)) << row.what;
    EXPECT_EQ(state_->paste_queue->queue_len(), 0u) << row.what;
  }
}

TEST_F(ReminderCommandsTest, AnAssignmentThatLostItsReminderSaysSoAndIsHandled) {
  StoredAssignment quiet = nine_;
  quiet.schedule->remind = false;
  assign(report_, {quiet}, 9 * 3600 + 2);
  EXPECT_EQ(call("reminder_queue", {{"id", id_arg(nine_.id)}}), "null");
  EXPECT_EQ(last_toast(), (ordered_json{{"key", "toast.reminderGone"}}));
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(handled(nine_.id, 540));
  EXPECT_EQ(state_->paste_queue->queue_len(), 0u);
}

TEST_F(ReminderCommandsTest, ClosingOneOfAClipsRemindersHandlesThemAll) {
  const StoredAssignment other = reminder(540, {AssignmentTarget::Site{"example.org"}});
  assign(report_, {nine_, other}, 0);
  at(9, 0, 6);
  ASSERT_EQ(pending().size(), 2u);
  EXPECT_EQ(call("reminder_close", {{"id", id_arg(other.id)}}), "null");
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(handled(nine_.id, 540));
  EXPECT_TRUE(handled(other.id, 540));
  EXPECT_EQ(mark_of(nine_.id), (ReminderMark{kStartDay, 540}));
  EXPECT_EQ(mark_of(other.id), (ReminderMark{kStartDay, 540}));
  EXPECT_FALSE(shown()) << "the last card went";
}

TEST_F(ReminderCommandsTest, AnIdNotPendingChangesNothingAndJunkIsRefused) {
  const Id stranger = Id::random_v4();
  EXPECT_EQ(call("reminder_close", {{"id", id_arg(stranger)}}), "null");
  EXPECT_EQ(call("reminder_queue", {{"id", id_arg(stranger)}}), "null");
  EXPECT_EQ(pending(), std::vector<Id>{nine_.id});
  EXPECT_EQ(state_->paste_queue->queue_len(), 0u);
  EXPECT_EQ(call("reminder_close", {{"id", "x"}}), "error: invalid assignment id x");
  EXPECT_EQ(call("reminder_queue", {{"id", "x"}}), "error: invalid assignment id x");
  EXPECT_EQ(call("reminder_queue").rfind("error: invalid args `id` for command `reminder_queue`", 0), 0u);
  // Any standard form of the id is the same reminder.
  std::string upper = id_arg(nine_.id);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(call("reminder_close", {{"id", upper}}), "null");
  EXPECT_TRUE(pending().empty());
}

TEST_F(ReminderCommandsTest, OpeningThePopupFromTheCardLetsItTakeTheReminders) {
  EXPECT_EQ(call("reminder_open_popup"), "null");
  EXPECT_TRUE(popup_visible(*popup_));
  EXPECT_TRUE(pending().empty());
  std::lock_guard lock(popup_->popup_opening.mutex);
  EXPECT_EQ(popup_->popup_opening.reminded, std::vector<Id>{report_});
}

TEST_F(ReminderCommandsTest, OpeningThePopupUnderThePolicyDropsTheCardsUnhandled) {
  set_policy(true);
  EXPECT_EQ(call("reminder_open_popup"), "null");
  EXPECT_TRUE(popup_visible(*popup_));
  EXPECT_TRUE(pending().empty());
  EXPECT_FALSE(handled(nine_.id, 540));
  std::lock_guard lock(popup_->popup_opening.mutex);
  EXPECT_TRUE(popup_->popup_opening.reminded.empty());
}

}  // namespace
}  // namespace qm::app
