#pragma once

// A real start whose reminder thread runs on the desktop's manual clock in UTC: the test moves
// the clock to a local time and waits until the thread's pass there is done.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/reminders/install_reminders.h"
#include "app/windows/notice/reminder_card.h"
#include "app/windows/notice/testing/notice_fixture.h"
#include "core/assignments/stored_assignment.h"
#include "core/placeholders/local_moment.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/marks.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/simulated_registry.h"
#include "platform/policy/registry_policy_reader.h"

namespace qm::app::testing_reminders {

using namespace std::chrono;
// The desktop's manual clock starts at 08:00:00 UTC on this Monday.
inline constexpr year_month_day kStartDay = year{2026} / March / 2;

// The local time zone for the test's life.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~LocalZone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

class ReminderFixture : public testing_notice::NoticeFixture {
 public:
  void SetUp() override {
    NoticeFixture::SetUp();
    if (HasFatalFailure()) return;
    reminders_ = records_->find<RemindersRecord>();
    ASSERT_TRUE(reminders_);
    // Marks are written at once, so a test reads them back without waiting for the pool.
    notice_->record_reminder_marks = [store = state_->store](std::vector<ShownReminder> marks) {
      for (const ShownReminder& m : marks) (void)update_assignment_data(*store, m.reminder_id, m.date, m.minute);
    };
    // The first pass found the page not ready; it listens now, and the next pass reads.
    ASSERT_TRUE(reminders_->timers->wait_for({1, 0}));
    page_ready();
    at(8, 0, 5);
  }
  void TearDown() override {
    reminders_.reset();
    NoticeFixture::TearDown();
  }

  // Seconds since local midnight of the desktop's clock now.
  std::int64_t seconds_now() { return local_moment(desktop_.clock().now_ms()).seconds_of_day; }
  // The clock moves on to hh:mm:ss (the next day's when that is earlier), where the thread's wait
  // ends: its pass there is done and it waits again; what it posted has run.
  void at(int h, int m, int s) {
    std::int64_t target = h * 3600 + m * 60 + s;
    std::int64_t now = seconds_now();
    if (target <= now) target += 86400;
    const std::size_t sleeps = reminders_->timers->counts().sleeps;
    desktop_.clock().advance(std::chrono::seconds(target - now));
    ASSERT_TRUE(reminders_->timers->wait_for({sleeps + 1, 0}))
        << "no pass at " << h << ":" << m << ":" << s << " (from " << now << ", " << sleeps << " sleeps, now "
        << reminders_->timers->counts().sleeps << ")";
    settle();
  }
  // The clock moves on without the thread's wait ending.
  void meanwhile(std::chrono::milliseconds by) {
    desktop_.clock().advance(by);
    settle();
  }

  Id clip(const std::string& text, std::optional<std::string> title = std::nullopt) {
    CapturedClip c;
    c.content = to_bytes(text);
    c.source_app = "Editor";
    auto made = insert_captured_clip(*state_->store, c, desktop_.clock().now_ms());
    EXPECT_TRUE(made) << made.error().text();
    if (title) {
      EXPECT_TRUE(set_title(*state_->store, made->clip.id, title));
    }
    return made->clip.id;
  }
  static StoredAssignment reminder(std::uint16_t from, AssignmentTarget target = {AssignmentTarget::App{"Outlook", {}, {}}},
                                   std::vector<Weekday> days = {Weekday::Mon}) {
    return {Id::random_v4(), std::move(target), Schedule{std::move(days), TimeWindow{from, 1439}, true}, std::nullopt};
  }
  // The clip's assignments as the library sets them, at `seconds_of_day` of today (a time before
  // the reminder's keeps it from counting as shown already).
  void assign(const Id& clip, std::vector<StoredAssignment> list, std::uint32_t seconds_of_day = 0) {
    auto set = set_clip_assignments(*state_->store, clip, list, kStartDay, seconds_of_day);
    ASSERT_TRUE(set && *set);
  }
  std::optional<ReminderMark> mark_of(const Id& assignment) {
    auto listed = list_reminder_assignments(*state_->store);
    if (!listed) return std::nullopt;
    for (const auto& entry : *listed)
      if (entry.assignment.id == assignment && entry.reminded_day)
        return ReminderMark{*entry.reminded_day, entry.reminded_minute};
    return std::nullopt;
  }
  std::vector<Id> pending() {
    std::lock_guard lock(notice_->reminder_lock);
    std::vector<Id> out;
    for (const DueReminder& entry : notice_->due_reminders) out.push_back(entry.reminder_id);
    return out;
  }
  void set_policy(bool disabled) {
    desktop_.registry().set_dword(os::kHkeyLocalMachine, platform::kPolicyKeyPath, "DisableAssignments",
                                  disabled ? 1 : 0);
  }

  LocalZone zone_{"UTC0"};  // before the start, which the base's SetUp makes
  std::shared_ptr<RemindersRecord> reminders_;
};

}  // namespace qm::app::testing_reminders
