#include "app/field_assist/field_assist_loop.h"

#include <gtest/gtest.h>

#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/watch_list_reload.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "core/crypto/content_cipher.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/clips/save_new_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "core/sync/testing/set_policy.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;

class FixedClock final : public Clock {
 public:
  TimeMs now_ms() const override { return 1'714'514'400'000; }
};

// Field assist over a real store and settings file, with the policy and the steady clock in the
// test's hands; passes of the loop are run one by one.
class FieldAssistLoopTest : public ::testing::Test {
 protected:
  FieldAssistLoopTest() {
    std::filesystem::create_directories(env_.data_dir());
    state_->clock = std::make_shared<FixedClock>();
    auto opened = open_store(env_.data_dir() / "quillmere.db", std::make_shared<ContentCipher>(MasterKey::random()),
                             state_->clock);
    EXPECT_TRUE(opened) << opened.error().text();
    state_->store = *opened;
    EXPECT_TRUE(state_->store->migrate_and_index());
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    state_->platform = std::make_shared<PlatformServices>();
    state_->platform->policy = policy_;
    state_->policy_flag = [policy = policy_](std::string_view name) -> std::optional<bool> {
      for (std::size_t i = 0; i < kPolicyValueCount; ++i) {
        const auto value = static_cast<PolicyValueName>(i);
        if (policy_value_name(value) == name) return policy->policy_flag(value);
      }
      return std::nullopt;
    };
    record_->steady_now = [this] { return now_; };
    record_->parts.watch_processes = [this](std::vector<std::string> processes) {
      handed_.push_back(std::move(processes));
    };
    reach_.app_state = [this] { return state_; };
    reach_.record = record_;
    reach_.assignments = assignments_;
  }

  // A text clip with one field assignment in `process`; its id.
  Id field_clip(const std::string& process, std::optional<std::string> domain = std::nullopt) {
    auto clip = save_new_clip(*state_->store, "hello " + process, std::nullopt, {}, false, std::nullopt, false);
    EXPECT_TRUE(clip && *clip);
    AssignmentTarget::Field field;
    field.app = process;
    field.process = process;
    field.domain = std::move(domain);
    StoredAssignment assignment;
    assignment.id = Id::random_v4();
    assignment.target.value = field;
    const StoredAssignment entries[] = {assignment};
    EXPECT_TRUE(set_clip_assignments(*state_->store, (*clip)->id, entries, std::chrono::year_month_day{}, 0));
    return (*clip)->id;
  }

  void pass(std::optional<FieldAssistEvent> event = std::nullopt) { run_field_assist_pass(reach_, std::move(event)); }
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    pass();
  }
  // The events the thread posted to itself, taken.
  std::vector<std::size_t> posted() {
    std::vector<std::size_t> kinds;
    record_->events->close();
    while (auto event = record_->events->receive()) kinds.push_back(event->index());
    record_->events = std::make_shared<FieldAssistRecord::Events>();
    return kinds;
  }
  std::size_t watched() { return watched_fields(*record_)->size(); }
  std::optional<Moment> refresh_at() {
    std::lock_guard lock(record_->timers_mutex);
    return record_->timers.reload_refresh_at;
  }

  static constexpr std::size_t kReady = 10;
  static constexpr std::size_t kCleared = 11;

  testing::TempEnv env_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<testing::SetPolicy> policy_ = std::make_shared<testing::SetPolicy>();
  std::shared_ptr<FieldAssistRecord> record_ = std::make_shared<FieldAssistRecord>();
  std::shared_ptr<AssignmentsRecord> assignments_ = std::make_shared<AssignmentsRecord>();
  FieldAssistReach reach_;
  Moment now_ = Moment{} + 1h;
  std::vector<std::vector<std::string>> handed_;
};

TEST_F(FieldAssistLoopTest, ABurstOfChangesReloadsOnce400MsAfterTheLast) {
  field_clip("mailer");
  pass(assist_event::ReloadAssignments{});
  advance(100ms);
  pass(assist_event::ReloadAssignments{});
  advance(399ms);
  EXPECT_TRUE(handed_.empty()) << "399 ms after the second change";
  advance(1ms);
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_[0], (std::vector<std::string>{"mailer"}));
  EXPECT_EQ(watched(), 1u);
  EXPECT_EQ(posted(), (std::vector<std::size_t>{kReady}));
  advance(400ms);
  EXPECT_EQ(handed_.size(), 1u);
}

TEST_F(FieldAssistLoopTest, ANonEmptyListIsReadAgainEveryMinuteAndAnEmptyOneNot) {
  pass(assist_event::ReloadAssignments{});
  advance(400ms);
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_FALSE(refresh_at()) << "nothing watched: no refresh";
  advance(10min);
  EXPECT_EQ(handed_.size(), 1u);

  field_clip("mailer");
  pass(assist_event::ReloadAssignments{});
  advance(400ms);
  ASSERT_EQ(handed_.size(), 2u);
  EXPECT_EQ(refresh_at(), now_ + 60s);
  advance(59s);
  EXPECT_EQ(handed_.size(), 2u);
  advance(1s);
  EXPECT_EQ(handed_.size(), 3u);
  advance(60s);
  EXPECT_EQ(handed_.size(), 4u);
}

TEST_F(FieldAssistLoopTest, FieldAssignmentsOffByPolicyEmptyEverythingAndEndTheOffer) {
  field_clip("mailer");
  reload_field_assignments(*record_, *state_);
  ASSERT_EQ(watched(), 1u);
  (void)posted();
  {
    std::lock_guard lock(record_->offer.lock);
    record_->offer.state = FieldOfferState::Showing;
  }
  int targets_cleared = 0;
  record_->parts.clear_watch_target = [&] { ++targets_cleared; };

  policy_->flag(PolicyValueName::kDisableFieldAssignments, true);
  reload_field_assignments(*record_, *state_);
  EXPECT_EQ(watched(), 0u);
  EXPECT_EQ(handed_.back(), std::vector<std::string>{});
  EXPECT_FALSE(refresh_at());
  const auto events = posted();
  EXPECT_EQ(events, (std::vector<std::size_t>{kCleared}));
  const std::uint64_t generation = record_->offer_generation.load();
  pass(assist_event::WatchListCleared{});
  EXPECT_EQ(record_->offer.state, FieldOfferState::None);
  EXPECT_EQ(record_->offer_generation.load(), generation + 1);
  EXPECT_EQ(targets_cleared, 1);

  policy_->flag(PolicyValueName::kDisableFieldAssignments, false);
  policy_->flag(PolicyValueName::kDisableAssignments, true);
  EXPECT_FALSE(assignments_allowed(*state_));
  policy_->flag(PolicyValueName::kDisableAssignments, false);
  EXPECT_TRUE(assignments_allowed(*state_));
}

TEST_F(FieldAssistLoopTest, AStoreErrorKeepsTheListInForce) {
  field_clip("mailer");
  reload_field_assignments(*record_, *state_);
  ASSERT_EQ(watched(), 1u);
  const auto refresh = refresh_at();
  (void)posted();
  ASSERT_TRUE(state_->store->lock().db().execute_batch("ALTER TABLE assignments RENAME TO assignments_away"));
  now_ += 5s;
  reload_field_assignments(*record_, *state_);
  EXPECT_EQ(watched(), 1u);
  EXPECT_EQ(handed_.size(), 1u);
  EXPECT_EQ(refresh_at(), refresh);
  EXPECT_TRUE(posted().empty());
}

TEST_F(FieldAssistLoopTest, AWebPageFieldWatchesTheBrowsersAndExcludedProgramsAreLeftOut) {
  field_clip("chrome", "example.com");
  field_clip("notepad");
  (void)state_->settings->update_settings([](AppSettings& s) { s.excluded_apps = {ExcludedApp{"Notepad"}}; });
  reload_field_assignments(*record_, *state_);
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_[0].size(), 14u);
  EXPECT_EQ(watched(), 1u);
}

// Two reloads at once (the thread's and the settings') hand over what one reading found: the
// list in force and the programs watched always agree.
TEST_F(FieldAssistLoopTest, OverlappingReloadsHandOverOneReadingEach) {
  field_clip("mailer");
  std::mutex handed_mutex;
  record_->parts.watch_processes = [&](std::vector<std::string> processes) {
    // The list swapped in just before must be the one these programs came from.
    EXPECT_EQ(watched_fields(*record_)->empty(), processes.empty());
    std::lock_guard lock(handed_mutex);
    handed_.push_back(std::move(processes));
  };
  std::atomic<bool> stop = false;
  std::thread changer([&] {
    for (int i = 0; i < 20 && !stop; ++i) {
      (void)state_->settings->update_settings([i](AppSettings& s) {
        s.excluded_apps.clear();
        if (i % 2) s.excluded_apps.push_back(ExcludedApp{"mailer"});
      });
      reload_field_assignments(*record_, *state_);
    }
  });
  for (int i = 0; i < 20; ++i) reload_field_assignments(*record_, *state_);
  stop = true;
  changer.join();
}

TEST_F(FieldAssistLoopTest, TheOfferOfAWindowNoLongerInFrontEndsAtTheNextPoll) {
  std::uint64_t front = 0x100;
  record_->parts.foreground_window = [&]() -> std::optional<std::uint64_t> { return front; };
  {
    std::lock_guard lock(record_->offer.lock);
    record_->offer.state = FieldOfferState::Showing;
    record_->offer.pick = 2;
    record_->offer.field_window = 0x100;
  }
  {
    std::lock_guard lock(record_->timers_mutex);
    record_->timers.offer_poll_at = now_ + 5s;
  }
  advance(5s);
  EXPECT_NE(record_->offer.state, FieldOfferState::None);
  front = 0x200;
  advance(4999ms);
  EXPECT_NE(record_->offer.state, FieldOfferState::None);
  advance(1ms);
  EXPECT_EQ(record_->offer.state, FieldOfferState::None);
}

TEST_F(FieldAssistLoopTest, RecentFieldPicksGoAt600Seconds) {
  {
    std::lock_guard lock(assignments_->removed_fields_mutex);
    for (Moment at : {now_ - 600s, now_ - 599s, now_ + 1s}) {
      RemovedFieldAssignment entry;
      entry.removed_at = at;
      assignments_->removed_fields.push_back(std::move(entry));
    }
  }
  pass();
  std::lock_guard lock(assignments_->removed_fields_mutex);
  ASSERT_EQ(assignments_->removed_fields.size(), 2u);
  EXPECT_EQ(assignments_->removed_fields[0].removed_at, now_ - 599s);
  std::lock_guard timers(record_->timers_mutex);
  EXPECT_EQ(record_->timers.sweep_at, now_ + 1s);
}

TEST(FieldAssistTimers, TheEarliestPresentOneIsWaitedForAndDueOnesAreTaken) {
  const Moment t0 = Moment{} + 1h;
  FieldAssistTimers timers;
  EXPECT_FALSE(earliest_timer(timers));
  timers.reload_at = t0 + 400ms;
  timers.reload_refresh_at = t0 + 100ms;
  timers.sweep_at = t0 + 50ms;
  timers.offer_expires_at = t0 + 100ms;
  timers.offer_expires_generation = 7;
  EXPECT_EQ(earliest_timer(timers), t0 + 50ms);
  const FiredTimers fired = take_due_timers(timers, t0 + 100ms);
  EXPECT_TRUE(fired.reload);
  EXPECT_TRUE(fired.offer_expires);
  EXPECT_EQ(fired.offer_expires_generation, 7u);
  EXPECT_FALSE(fired.trigger_recheck);
  EXPECT_EQ(timers.sweep_at, t0 + 50ms) << "the sweep's deadline is only waited for";
  EXPECT_EQ(timers.reload_at, t0 + 400ms);
  EXPECT_FALSE(timers.reload_refresh_at);
}

TEST(FieldAssistThread, AnIdleLoopWaitsAndEndsWhenItsChannelCloses) {
  auto record = std::make_shared<FieldAssistRecord>();
  auto state = std::make_shared<AppState>();
  std::atomic<int> handled = 0;
  record->handlers.field_search = [&](FieldAssistEvent&) { ++handled; };
  FieldAssistReach reach{[state] { return state; }, record, {}};
  auto thread = FieldAssistThread::start(reach, record->events);
  ASSERT_TRUE(thread);
  EXPECT_TRUE(post_field_assist(*record, assist_event::FieldSearch{}));
  while (handled.load() == 0) std::this_thread::yield();
  thread.reset();  // closes the channel and joins
  EXPECT_FALSE(post_field_assist(*record, assist_event::FieldSearch{}));
}

TEST(TriggerOrder, LongestFirstInCharactersKeepingTheListOrder) {
  std::vector<platform::TriggerCandidate> triggers = {{"addr", false}, {"\u00e4\u00e4\u00e4\u00e4\u00e4", false},
                                                      {"address", true}, {"abcd", false}};
  sort_longest_first(triggers);
  EXPECT_EQ(triggers, (std::vector<platform::TriggerCandidate>{{"address", true},
                                                               {"\u00e4\u00e4\u00e4\u00e4\u00e4", false},
                                                               {"addr", false}, {"abcd", false}}));
}

}  // namespace
}  // namespace qm::app
