#include <gtest/gtest.h>

#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/store_fixture.h"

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
      {{.keep_newest = 0}, 4},    // every unsaved, unpinned clip
      {{.keep_newest = 3}, 2},    // the pinned newest counts towards the three
      {{.keep_newest = 5}, 0},
      {{.keep_newest = 100}, 0},
      {{.unsaved_before = 3}, 2},  // times 1 and 2; saved clips never
      {{.unsaved_before = 100}, 4},
      {{.all_before = 3}, 3},      // times 1, 2 and the saved clip at 0
      {{.all_before = 100}, 8},    // saved and pinned ones too
      {{.keep_newest = 3, .unsaved_before = 4}, 3},
      {{.keep_newest = 4, .all_before = 1}, 2},
  };
  for (const auto& c : cases) {
    auto count = fx.store().count_prunable(c.rule);
    ASSERT_TRUE(count) << count.error().text();
    EXPECT_EQ(*count, c.count) << c.rule.keep_newest.value_or(-1) << " " << c.rule.unsaved_before.value_or(-1)
                               << " " << c.rule.all_before.value_or(-1);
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

}  // namespace
}  // namespace qm
