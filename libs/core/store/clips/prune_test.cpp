#include "core/store/clips/prune.h"

#include <gtest/gtest.h>

#include "core/store/testing/open_store.h"

namespace qm {
namespace {

// The count limit is skipped only while the rows surely fit under it; gaps in the rowids left by
// deletions must not hide clips beyond it.
TEST(Prune, TheCountLimitHoldsWithGapsInTheRows) {
  const struct {
    std::uint32_t keep;
    std::vector<std::string> left;
  } rows[] = {
      {5, {"a", "c", "d", "e"}},
      {4, {"a", "c", "d", "e"}},
      {3, {"c", "d", "e"}},
      {1, {"e"}},
  };
  for (const auto& row : rows) {
    testing::OpenStore store;
    std::vector<Clip> clips;
    for (std::string text : {"a", "b", "c", "d", "e"}) {
      clips.push_back(store.copy_text(text));
      store.clock().advance(1000);
    }
    ASSERT_TRUE(store.store().remove_clips(clips[1].id));
    ASSERT_TRUE(store.store().prune(PruneRule{.keep_newest = row.keep}));
    std::vector<std::string> left;
    for (const Clip& clip : clips) {
      auto found = store.store().get_clip(clip.id);
      if (found && *found) left.push_back((*found)->content);
    }
    EXPECT_EQ(left, row.left) << row.keep;
  }
}

}  // namespace
}  // namespace qm
