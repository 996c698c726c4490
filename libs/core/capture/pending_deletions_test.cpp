#include "core/capture/pending_deletions.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

RemovedClip removed(std::string text) {
  RemovedClip clip;
  clip.clip.content = std::move(text);
  return clip;
}

// The window counts from the newest deletion: 5 s and 16 s are one batch, 5 s and 17 s are not.
TEST(PendingDeletions, DeletionsWithinTwelveSecondsOfTheNewestFormOneBatch) {
  PendingDeletions list;
  EXPECT_EQ(list.push_pending_deletion(removed("a"), 0).length, 1u);
  auto second = list.push_pending_deletion(removed("b"), 5'000);
  EXPECT_EQ(second.length, 2u);
  EXPECT_TRUE(second.previous.empty());
  auto third = list.push_pending_deletion(removed("c"), 17'000);
  EXPECT_EQ(third.length, 1u);
  ASSERT_EQ(third.previous.size(), 2u);
  EXPECT_EQ(third.previous[1].removed.clip.content, "b");
}

TEST(PendingDeletions, ABatchIsTakenOnlyOnceItsWindowIsOver) {
  const struct {
    TimeMs now;
    std::size_t taken;
  } rows[] = {{11'900, 0}, {12'000, 1}, {-1, 1}};
  for (const auto& row : rows) {
    PendingDeletions list;
    list.push_pending_deletion(removed("a"), 0);
    EXPECT_EQ(list.take_pending_deletions(row.now).size(), row.taken) << row.now;
  }
}

TEST(PendingDeletions, TakingAllEndsEvenAnOpenBatch) {
  PendingDeletions list;
  list.push_pending_deletion(removed("a"), 0);
  list.push_pending_deletion(removed("b"), 1'000);
  EXPECT_EQ(list.take_all_pending_deletions().size(), 2u);
  EXPECT_TRUE(list.take_pending_deletions(60'000).empty());
}

// An undo takes only an open batch, and what it could not restore goes back ahead of any newer
// deletion with its own time, so it ages as it would have.
TEST(PendingDeletions, AnUndoTakesOnlyAnOpenBatchAndPutsBackWhatItKept) {
  PendingDeletions list;
  list.push_pending_deletion(removed("a"), 0);
  EXPECT_TRUE(list.take_open_pending_deletions(12'000).empty()) << "over";
  auto taken = list.take_open_pending_deletions(11'900);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(list.empty());
  list.push_pending_deletion(removed("b"), 11'950);
  list.put_back_pending_deletions(std::move(taken));
  auto all = list.take_all_pending_deletions();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].removed.clip.content, "a");
  EXPECT_EQ(all[0].deleted_at, 0);
  EXPECT_EQ(all[1].removed.clip.content, "b");
}

}  // namespace
}  // namespace qm
