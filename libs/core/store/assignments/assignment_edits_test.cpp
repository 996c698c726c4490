#include <gtest/gtest.h>

#include "core/store/assignments/assignment_edits.h"
#include "core/store/db/connection.h"
#include "core/store/library/collections.h"
#include "core/store/testing/open_store.h"

namespace qm {
namespace {

using namespace std::chrono;
using enum Weekday;

constexpr year_month_day kWednesday = year{2026} / December / 16;

StoredAssignment entry(std::string app, std::optional<Schedule> schedule = std::nullopt) {
  return {Id::random_v4(),
          {AssignmentTarget::App{std::move(app), std::nullopt, std::nullopt}},
          std::move(schedule),
          std::nullopt};
}

class AssignmentEditsTest : public ::testing::Test {
 protected:
  Id clip() {
    testing::RawClip raw;
    raw.content = "content of " + raw.id;
    f.insert_raw(raw);
    return *Id::parse(raw.id);
  }
  std::vector<MarkedAssignment> stored(const Id& clip_id) {
    std::vector<MarkedAssignment> list;
    auto locked = f.store().lock();
    auto s = locked.db().prepare("SELECT id, data FROM assignments WHERE clip_id = ? ORDER BY position");
    EXPECT_TRUE(s->bind({SqlValue::text(id_text(clip_id))}));
    while (s->step().value_or(false)) {
      auto read = read_assignment(f.cipher(), *s->text(0), *s->blob(1));
      EXPECT_TRUE(read);
      if (read) list.push_back(*read);
    }
    return list;
  }
  std::int64_t saved(const Id& clip_id) {
    return f.integer("SELECT saved FROM clips WHERE id = ?", {SqlValue::text(id_text(clip_id))});
  }
  bool set(const Id& clip_id, std::vector<StoredAssignment> list, std::uint32_t seconds = 12 * 3600) {
    auto done = set_clip_assignments(f.store(), clip_id, list, kWednesday, seconds);
    EXPECT_TRUE(done) << done.error().text();
    return done.value_or(false);
  }

  testing::OpenStore f;
};

TEST_F(AssignmentEditsTest, SettingTheListReplacesItAndSavesTheClip) {
  Id c = clip();
  EXPECT_FALSE(set(Id::random_v4(), {entry("A")}));
  ASSERT_TRUE(set(c, {entry("Word"), entry(" word "), entry("Excel")}));
  auto list = stored(c);
  ASSERT_EQ(list.size(), 2u);  // one per target
  EXPECT_EQ(list[0].assignment.target.app()->name, "Word");
  EXPECT_EQ(list[1].assignment.target.app()->name, "Excel");
  EXPECT_EQ(f.text("SELECT group_concat(position, ',') FROM (SELECT position FROM assignments ORDER BY position)"),
            "0,1");
  EXPECT_EQ(saved(c), 1);

  ASSERT_TRUE(set(c, {}));
  EXPECT_TRUE(stored(c).empty());
  EXPECT_EQ(saved(c), 1);  // an empty list leaves the mark
  Id unsaved = clip();
  ASSERT_TRUE(set(unsaved, {}));
  EXPECT_EQ(saved(unsaved), 0);
}

TEST_F(AssignmentEditsTest, AnIdTakenByAnotherClipIsReplacedAndLosesItsMark) {
  Id first = clip(), second = clip();
  Schedule reminding{{Wed}, TimeWindow{540, 1020}, true};
  StoredAssignment shared = entry("A", reminding);
  ASSERT_TRUE(set(first, {shared}));  // at noon on a Wednesday: marked as shown today
  ASSERT_TRUE(stored(first)[0].mark);
  shared.schedule = std::nullopt;
  ASSERT_TRUE(set(second, {shared}));
  auto list = stored(second);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_NE(list[0].assignment.id, shared.id);
  EXPECT_FALSE(list[0].mark);
  EXPECT_EQ(stored(first)[0].assignment.id, shared.id);
}

TEST(CarryReminderMarks, ReminderAddedOrMovedInsideTodaysWindowCountsAsShown) {
  Schedule nine_to_five{{Wed}, TimeWindow{540, 1020}, true};
  Schedule nine_to_six{{Wed}, TimeWindow{540, 1080}, true};
  Schedule ten_to_five{{Wed}, TimeWindow{600, 1020}, true};
  Schedule thursdays{{Thu}, TimeWindow{540, 1020}, true};
  ReminderMark earlier{year{2026} / December / 9, 540};
  ReminderMark today_at_9{kWednesday, 540};
  ReminderMark today_at_10{kWednesday, 600};
  struct Case {
    const char* what;
    std::optional<Schedule> old_schedule;  // none: the entry is new
    std::optional<ReminderMark> old_mark;
    std::optional<Schedule> new_schedule;
    std::uint32_t seconds;
    std::optional<ReminderMark> mark;
  };
  const Case cases[] = {
      {"added after the start", std::nullopt, std::nullopt, nine_to_five, 14 * 3600, today_at_9},
      {"added before the start", std::nullopt, std::nullopt, nine_to_five, 8 * 3600, std::nullopt},
      {"added at the start minute", std::nullopt, std::nullopt, nine_to_five, 9 * 3600 + 59, today_at_9},
      {"only the end changed", nine_to_five, earlier, nine_to_six, 14 * 3600, earlier},
      {"start moved", nine_to_five, earlier, ten_to_five, 14 * 3600, today_at_10},
      {"start moved, before it", nine_to_five, earlier, ten_to_five, 9 * 3600 + 30 * 60, earlier},
      {"not today", std::nullopt, earlier, thursdays, 14 * 3600, earlier},
      {"reminder dropped", nine_to_five, earlier, std::nullopt, 14 * 3600, earlier},
      {"old had no reminder", Schedule{{Wed}, TimeWindow{540, 1020}, false}, std::nullopt, nine_to_five, 14 * 3600,
       today_at_9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoredAssignment now = entry("A", c.new_schedule);
    std::vector<MarkedAssignment> old;
    if (c.old_schedule || c.old_mark) {
      StoredAssignment before = now;
      before.schedule = c.old_schedule;
      old.push_back({before, c.old_mark});
    }
    std::vector<StoredAssignment> fresh{now};
    ReminderMarks marks = carry_reminder_marks(old, fresh, kWednesday, c.seconds);
    auto found = marks.find(now.id);
    std::optional<ReminderMark> got;
    if (found != marks.end()) got = found->second;
    EXPECT_EQ(got, c.mark);
  }
}

TEST_F(AssignmentEditsTest, EditSeesTheListAndMayLeaveItAlone) {
  Id c = clip();
  ASSERT_TRUE(set(c, {entry("A")}));
  f.exec("UPDATE clips SET saved = 0, pinned = 1");

  auto unchanged = edit_clip_assignments(f.store(), c, kWednesday, 0, [](const auto& list) {
    EXPECT_EQ(list.size(), 1u);
    return std::optional<std::vector<StoredAssignment>>{};
  });
  ASSERT_TRUE(unchanged && *unchanged);
  EXPECT_EQ((*unchanged)->before.size(), 1u);
  EXPECT_FALSE((*unchanged)->after);
  EXPECT_TRUE((*unchanged)->kept);

  auto changed = edit_clip_assignments(f.store(), c, kWednesday, 0, [](const auto& list) {
    auto more = list;
    more.push_back(entry("B"));
    return std::optional(more);
  });
  ASSERT_TRUE(changed && *changed);
  ASSERT_TRUE((*changed)->after);
  EXPECT_EQ((*changed)->after->size(), 2u);
  EXPECT_EQ((*changed)->after->front().id, (*changed)->before.front().id);
  EXPECT_EQ(saved(c), 1);

  auto missing = edit_clip_assignments(f.store(), Id::random_v4(), kWednesday, 0, [](const auto&) {
    ADD_FAILURE() << "called for a clip that does not exist";
    return std::optional<std::vector<StoredAssignment>>{};
  });
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST_F(AssignmentEditsTest, AFailedReplacementKeepsTheOldList) {
  Id c = clip();
  ASSERT_TRUE(set(c, {entry("A")}));
  Id kept_id = stored(c)[0].assignment.id;
  f.exec(
      "CREATE TEMP TRIGGER refuse_b BEFORE INSERT ON assignments WHEN NEW.position = 1 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  std::vector<StoredAssignment> list{entry("C"), entry("B")};
  auto done = set_clip_assignments(f.store(), c, list, kWednesday, 0);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "database: refused");
  auto after = stored(c);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].assignment.id, kept_id);
}

TEST_F(AssignmentEditsTest, RemovingTheLastKeeperUnsavesTheClip) {
  Id in_collection = clip(), alone = clip();
  ASSERT_TRUE(set(in_collection, {entry("A")}));
  ASSERT_TRUE(set(alone, {entry("A")}));
  auto made = create_collection(f.store(), "c");
  std::vector<Id> ids{in_collection};
  ASSERT_EQ(*add_clips_to_collection(f.store(), (*made)->id, ids), 1);

  EXPECT_FALSE(*remove_assignment(f.store(), alone, Id::random_v4(), true));
  auto kept = remove_assignment(f.store(), in_collection, stored(in_collection)[0].assignment.id, true);
  ASSERT_TRUE(kept && *kept);
  EXPECT_FALSE(**kept);
  EXPECT_EQ(saved(in_collection), 1);
  auto unsaved = remove_assignment(f.store(), alone, stored(alone)[0].assignment.id, true);
  ASSERT_TRUE(unsaved && *unsaved);
  EXPECT_TRUE(**unsaved);
  EXPECT_EQ(saved(alone), 0);
  EXPECT_TRUE(stored(alone).empty());
}

TEST_F(AssignmentEditsTest, RemovingATargetWalksLongListsInBatches) {
  std::vector<Id> ids;
  for (int i = 0; i < 1201; ++i) ids.push_back(Id::random_v4());
  for (std::size_t at : {0u, 499u, 500u, 1000u, 1200u}) {
    ids[at] = clip();
    ASSERT_TRUE(set(ids[at], {entry("Word"), entry("Excel")}));
  }
  Id outside = clip();
  ASSERT_TRUE(set(outside, {entry("Word")}));
  auto removed = remove_target_assignments(f.store(), "app:word", ids);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_EQ(*removed, 5);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM assignments"), 6);
  EXPECT_EQ(stored(outside).size(), 1u);
  EXPECT_EQ(*remove_target_assignments(f.store(), "app:word", {}), 0);
}

}  // namespace
}  // namespace qm
