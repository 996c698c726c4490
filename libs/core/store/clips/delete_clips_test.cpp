#include <algorithm>

#include <gtest/gtest.h>

#include "core/crypto/master_key.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/clips/delete_clips.h"
#include "core/store/clips/prune.h"
#include "core/store/clips/source_statistics.h"
#include "core/store/clips/touch_clip.h"
#include "core/store/clips/without_own_rules.h"
#include "core/store/db/search_table.h"
#include "core/store/library/collections.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/open_store.h"
#include "core/store/testing/store_fixture.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::RawClip;

class DeletingTest : public ::testing::Test {
 protected:
  void SetUp() override { fx.open(); }

  Id add(TimeMs created_at, bool saved = false, bool pinned = false, std::int64_t type = 0) {
    RawClip clip;
    clip.content = "clip " + clip.id;
    clip.type = type;
    clip.created_at = created_at;
    clip.pinned = pinned ? 1 : 0;
    fx.insert_raw(clip);
    if (saved) exec("UPDATE clips SET saved = 1 WHERE id = '" + clip.id + "'");
    return *Id::parse(clip.id);
  }
  void exec(const std::string& sql) {
    auto locked = fx.store().lock();
    testing::exec(locked.db(), sql);
  }
  std::int64_t query(const std::string& sql) {
    auto locked = fx.store().lock();
    return testing::query_int(locked.db(), sql);
  }

  testing::StoreFixture fx;
};

// Five unsaved clips (the newest pinned), two saved and one saved-and-pinned, at times 1..8.
class RetentionTest : public DeletingTest {
 protected:
  void SetUp() override {
    DeletingTest::SetUp();
    unsaved = {add(1), add(2), add(3), add(4), add(5, false, true)};
    saved_old = add(6, true);
    saved_new = add(7, true);
    saved_pinned = add(8, true, true);
    exec("UPDATE clips SET created_at = 0 WHERE id = '" + id_text(saved_old) + "'");
  }
  std::vector<Id> unsaved;
  Id saved_old, saved_new, saved_pinned;
};

TEST_F(RetentionTest, CountPrunableFollowsTheRule) {
  struct Case {
    PruneRule rule;
    std::uint64_t count;
  } cases[] = {
      {{}, 0},
      {{.keep_newest = 0}, 4},  // every unsaved, unpinned clip
      {{.keep_newest = 3}, 2},  // the pinned newest counts towards the three
      {{.keep_newest = 5}, 0},
      {{.keep_newest = 100}, 0},
      {{.unsaved_before = 3}, 2},  // times 1 and 2; saved clips never
      {{.unsaved_before = 100}, 4},
      {{.all_before = 3}, 3},    // times 1, 2 and the saved clip at 0
      {{.all_before = 100}, 8},  // saved and pinned ones too
      {{.keep_newest = 3, .unsaved_before = 4}, 3},
      {{.keep_newest = 4, .all_before = 1}, 2},
  };
  for (const auto& c : cases) {
    auto count = fx.store().count_prunable(c.rule);
    ASSERT_TRUE(count) << count.error().text();
    EXPECT_EQ(*count, c.count) << c.rule.keep_newest.value_or(-1) << " " << c.rule.unsaved_before.value_or(-1) << " "
                               << c.rule.all_before.value_or(-1);
  }
}

TEST_F(DeletingTest, TouchMovesTheClipToTheTop) {
  Id old = add(10);
  add(20);
  fx.clock().set(30);
  ASSERT_TRUE(fx.store().touch_clip(old));
  EXPECT_EQ(query("SELECT created_at FROM clips WHERE id = '" + id_text(old) + "'"), 30);
  EXPECT_EQ(query("SELECT COUNT(*) FROM clips WHERE created_at > 30"), 0);
  EXPECT_TRUE(fx.store().touch_clip(Id::random_v4()));
}

TEST_F(DeletingTest, CountersAndTheOwnRulesReset) {
  EXPECT_EQ(fx.store().count_clips().value(), 0u);
  add(1);
  Id a = add(2);
  Id b = add(3);
  exec("UPDATE clips SET without_own_rules = 1 WHERE id IN ('" + id_text(a) + "', '" + id_text(b) + "')");
  EXPECT_EQ(fx.store().count_clips().value(), 3u);
  EXPECT_EQ(fx.store().count_without_own_rules().value(), 2u);
  EXPECT_EQ(fx.store().reset_without_own_rules().value(), 2u);
  EXPECT_EQ(fx.store().reset_without_own_rules().value(), 0u);
  EXPECT_EQ(fx.store().count_without_own_rules().value(), 0u);
}

std::vector<Id> sorted(std::vector<Id> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<Id> ids_of(const std::vector<Clip>& clips) {
  std::vector<Id> ids;
  for (const auto& clip : clips) ids.push_back(clip.id);
  return sorted(std::move(ids));
}

// Rows of the search table against rows of the clips table, by id.
std::vector<std::string> search_ids(testing::StoreFixture& fx) {
  std::vector<std::string> ids;
  for (const auto& [id, text] : fx.search_rows()) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST_F(RetentionTest, PruneDeletesWhatCountPrunableCountsAndTheirSearchRows) {
  // Indexes into the planted clips: 0..4 unsaved (4 pinned), 5 saved at time 0, 6 saved, 7 saved+pinned.
  struct Case {
    PruneRule rule;
    std::vector<int> deleted;
  } cases[] = {
      {{}, {}},
      {{.keep_newest = 0}, {0, 1, 2, 3}},
      {{.keep_newest = 3}, {0, 1}},  // the pinned newest counts towards the three and stays
      {{.unsaved_before = 3}, {0, 1}},
      {{.all_before = 3}, {0, 1, 5}},
      {{.all_before = 100}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {{.keep_newest = 3, .unsaved_before = 4}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM clips");
    std::vector<Id> planted = {
        add(1), add(2), add(3), add(4), add(5, false, true), add(0, true), add(7, true), add(8, true, true)};
    {
      auto locked = fx.store().lock();
      ASSERT_TRUE(rebuild_search_table(locked.db(), fx.cipher()));
    }
    std::vector<Id> expected;
    for (int index : c.deleted) expected.push_back(planted[index]);

    auto counted = fx.store().count_prunable(c.rule);
    auto deleted = fx.store().prune(c.rule);
    ASSERT_TRUE(deleted) << deleted.error().text();
    EXPECT_EQ(ids_of(*deleted), sorted(expected)) << c.deleted.size();
    EXPECT_EQ(counted.value(), c.deleted.size());
    EXPECT_EQ(query("SELECT COUNT(*) FROM clips"), static_cast<std::int64_t>(planted.size() - c.deleted.size()));
    std::vector<std::string> left;
    for (const Id& id : planted)
      if (std::find(expected.begin(), expected.end(), id) == expected.end()) left.push_back(id_text(id));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(search_ids(fx), left);
  }
}

TEST_F(DeletingTest, ProvidedPruneOperationsBuildTheirRules) {
  ClipStore& store = fx.store();
  Id old_unsaved = add(1);
  Id old_saved = add(2, true);
  Id old_pinned = add(3, false, true);
  add(10);
  EXPECT_EQ(ids_of(store.prune_older_than(5, true).value()), std::vector<Id>{old_unsaved});
  EXPECT_EQ(ids_of(store.prune_older_than(5, false).value()), sorted({old_saved, old_pinned}));
  add(11);
  add(12);
  EXPECT_EQ(store.prune_to_count(1).value().size(), 2u);
  EXPECT_EQ(store.count_clips().value(), 1u);
}

TEST_F(DeletingTest, ClearHistoryKeepsSavedAndPinnedClipsOnlyWithTheFlag) {
  Id unsaved = add(1);
  Id saved = add(2, true);
  Id pinned = add(3, false, true);
  {
    auto locked = fx.store().lock();
    ASSERT_TRUE(rebuild_search_table(locked.db(), fx.cipher()));
  }
  auto cleared = fx.store().clear_history(true);
  ASSERT_TRUE(cleared) << cleared.error().text();
  EXPECT_EQ(ids_of(*cleared), std::vector<Id>{unsaved});
  EXPECT_EQ(search_ids(fx), (std::vector<std::string>{std::min(id_text(saved), id_text(pinned)),
                                                      std::max(id_text(saved), id_text(pinned))}));
  auto all = fx.store().clear_history(false);
  ASSERT_TRUE(all) << all.error().text();
  EXPECT_EQ(ids_of(*all), sorted({saved, pinned}));
  EXPECT_EQ(query("SELECT COUNT(*) FROM clips"), 0);
  EXPECT_TRUE(fx.search_rows().empty());
}

TEST_F(DeletingTest, UndecryptableRowsAreDeletedWithTheirSearchRowsButNotReturned) {
  ContentCipher foreign(MasterKey::random());
  testing::RawClip sealed_elsewhere;
  sealed_elsewhere.content = "sealed elsewhere";
  sealed_elsewhere.seal_with = &foreign;
  sealed_elsewhere.created_at = 1;
  fx.insert_raw(sealed_elsewhere);
  Id readable = add(2);
  exec("INSERT INTO temp.clips_fts (rowid, content) SELECT rowid, 'x' FROM clips");

  EXPECT_EQ(fx.store().count_prunable({.unsaved_before = 10}).value(), 2u);
  auto pruned = fx.store().prune({.unsaved_before = 10});
  ASSERT_TRUE(pruned) << pruned.error().text();
  EXPECT_EQ(ids_of(*pruned), std::vector<Id>{readable});
  EXPECT_TRUE(fx.search_rows().empty());

  fx.insert_raw(sealed_elsewhere);
  exec("INSERT INTO temp.clips_fts (rowid, content) SELECT rowid, 'x' FROM clips");
  for (bool with_undo : {false, true}) {
    Id id = *Id::parse(sealed_elsewhere.id);
    if (with_undo) {
      auto removed = fx.store().remove_clip(id);
      ASSERT_TRUE(removed) << removed.error().text();
      EXPECT_FALSE(*removed);
    } else {
      auto removed = fx.store().remove_clips(id);
      ASSERT_TRUE(removed) << removed.error().text();
      EXPECT_FALSE(*removed);
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM clips"), 0);
    EXPECT_TRUE(fx.search_rows().empty());
    fx.insert_raw(sealed_elsewhere);
    exec("INSERT INTO temp.clips_fts (rowid, content) SELECT rowid, 'x' FROM clips");
  }
}

TEST_F(DeletingTest, UnknownIdsDeleteNothingAndAreNoError) {
  add(1);
  EXPECT_FALSE(fx.store().remove_clips(Id::random_v4()).value());
  EXPECT_FALSE(fx.store().remove_clip(Id::random_v4()).value());
  EXPECT_EQ(fx.store().count_clips().value(), 1u);
}

TEST_F(DeletingTest, AFailedDeletionDeletesNothing) {
  Id id = add(1);
  auto collection = create_collection(fx.store(), "Kept").value();
  ASSERT_TRUE(add_clips_to_collection(fx.store(), collection->id, std::vector{id}));
  {
    auto locked = fx.store().lock();
    ASSERT_TRUE(rebuild_search_table(locked.db(), fx.cipher()));
  }
  // A step fails after the DELETE ran (a row's own trigger, the search table's emptying): the
  // whole deletion is rolled back.
  exec("CREATE TEMP TRIGGER refuse AFTER DELETE ON clips BEGIN SELECT RAISE(FAIL, 'disk says no'); END");
  exec("ALTER TABLE temp.clips_fts RENAME TO clips_fts_away");
  auto removed = fx.store().remove_clip(id);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind, StoreError::Kind::Database);
  EXPECT_FALSE(fx.store().remove_clips(id));
  EXPECT_FALSE(fx.store().prune({.all_before = 100}));
  EXPECT_FALSE(fx.store().clear_history(false));
  exec("ALTER TABLE temp.clips_fts_away RENAME TO clips_fts");
  exec("DROP TRIGGER temp.refuse");
  EXPECT_EQ(query("SELECT COUNT(*) FROM clips"), 1);
  EXPECT_EQ(query("SELECT COUNT(*) FROM clip_collections"), 1);
  EXPECT_EQ(fx.search_rows().size(), 1u);
  EXPECT_TRUE(fx.store().remove_clip(id).value());
}

// A clip in two collections, with three assignments (one marked) and in one form field.
class RemoveClipTest : public ::testing::Test {
 protected:
  Id plant_clip() {
    testing::RawClip raw;
    raw.content = "letter head " + raw.id;
    f.insert_raw(raw);
    return *Id::parse(raw.id);
  }
  StoredAssignment entry(std::string app) {
    Schedule schedule{{Weekday::Mon}, TimeWindow{540, 600}, true};
    return {
        Id::random_v4(), {AssignmentTarget::App{std::move(app), std::nullopt, std::nullopt}}, schedule, std::nullopt};
  }
  void plant_assignments(const Id& clip_id, const std::vector<StoredAssignment>& entries, const ReminderMarks& marks) {
    auto locked = f.store().lock();
    auto inserted = insert_assignments(locked.cipher(), locked.db(), id_text(clip_id), entries, marks);
    ASSERT_TRUE(inserted) << inserted.error().text();
  }

  testing::OpenStore f;
};

TEST_F(RemoveClipTest, TheUndoRecordHoldsCollectionsAssignmentsMarksAndFormPlaces) {
  Id id = plant_clip();
  Id other = plant_clip();
  auto first = create_collection(f.store(), "Letters").value();
  auto second = create_collection(f.store(), "Drafts").value();
  for (const auto& c : {first, second}) ASSERT_TRUE(add_clips_to_collection(f.store(), c->id, std::vector{id}));
  std::vector<StoredAssignment> entries = {entry("Word"), entry("Excel"), entry("Mail")};
  ReminderMark mark{std::chrono::year{2026} / 12 / 14, 540};
  plant_assignments(id, entries, {{entries[1].id, mark}});
  auto form = create_form(f.store(), "Address").value();
  ASSERT_TRUE(add_clips_to_form(f.store(), form->id, std::vector{other, id}));
  ASSERT_TRUE(set_form_fields(f.store(), form->id, {other, id}, {other, id}));  // revision 1
  {
    auto locked = f.store().lock();
    ASSERT_TRUE(rebuild_search_table(locked.db(), f.cipher()));
  }

  auto removed = f.store().remove_clip(id);
  ASSERT_TRUE(removed) << removed.error().text();
  ASSERT_TRUE(*removed);
  const RemovedClip& record = **removed;
  EXPECT_EQ(record.clip.id, id);
  EXPECT_EQ(sorted(record.clip.collections), sorted({first->id, second->id}));
  EXPECT_EQ(record.clip.assignments, entries);
  ASSERT_EQ(record.reminder_marks.size(), 1u);
  EXPECT_EQ(record.reminder_marks[0], std::pair(entries[1].id, mark));
  EXPECT_EQ(record.clip.form_places, (std::vector<FormPlace>{{form->id, 1, 1}}));
  EXPECT_FALSE(record.original);
  EXPECT_FALSE(record.rich);

  EXPECT_EQ(f.text("SELECT group_concat(COALESCE(clip_id, 'empty'), ',') FROM "
                   "(SELECT clip_id FROM form_fields ORDER BY position)"),
            id_text(other) + ",empty");
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clip_collections"), 0);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM assignments"), 0);
  EXPECT_EQ(search_ids(f), std::vector<std::string>{id_text(other)});
  EXPECT_FALSE(f.store().remove_clip(id).value());
}

TEST_F(RemoveClipTest, ADamagedAssignmentIsLeftOutWithOneWarning) {
  Id id = plant_clip();
  std::vector<StoredAssignment> entries = {entry("Word"), entry("Excel")};
  plant_assignments(id, entries, {});
  f.exec("UPDATE assignments SET data = x'00010203' WHERE id = ?", {SqlValue::text(id_text(entries[0].id))});
  testing::LogCapture log;
  auto removed = f.store().remove_clip(id);
  ASSERT_TRUE(removed) << removed.error().text();
  ASSERT_TRUE(*removed);
  EXPECT_EQ((*removed)->clip.assignments, std::vector{entries[1]});
  std::string warning = "clip " + id_text(id) + ": cannot read assignment " + id_text(entries[0].id);
  auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const auto& line) {
                            return line.level == spdlog::level::warn && line.message.starts_with(warning);
                          }),
            1);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clips"), 0);
}

}  // namespace
}  // namespace qm
