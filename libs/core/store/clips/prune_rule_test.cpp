#include <gtest/gtest.h>

#include "core/store/clips/prune_rule.h"

namespace qm {
namespace {

TEST(PruneWhere, JoinsThePiecesOfTheFieldsSet) {
  const std::string keep =
      "rowid IN (SELECT rowid FROM clips WHERE saved = 0 ORDER BY created_at DESC LIMIT -1 OFFSET ?) AND +pinned = 0";
  const std::string unsaved = "(created_at < ? AND saved = 0 AND pinned = 0)";
  const std::string all = "created_at < ?";
  struct Case {
    PruneRule rule;
    std::optional<std::string> text;
    std::vector<std::int64_t> params;
  } cases[] = {
      {{}, std::nullopt, {}},
      {{.keep_newest = 0}, keep, {0}},
      {{.keep_newest = 4'294'967'295u}, keep, {4'294'967'295}},
      {{.unsaved_before = 1000}, unsaved, {1000}},
      {{.all_before = -5}, all, {-5}},
      {{.keep_newest = 3, .all_before = 7}, keep + " OR " + all, {3, 7}},
      {{.keep_newest = 3, .unsaved_before = 5, .all_before = 7}, keep + " OR " + unsaved + " OR " + all, {3, 5, 7}},
  };
  for (const auto& c : cases) {
    auto where = prune_where(c.rule);
    ASSERT_EQ(where.has_value(), c.text.has_value());
    if (!where) continue;
    EXPECT_EQ(where->text, *c.text);
    EXPECT_EQ(where->params, c.params);
  }
}

}  // namespace
}  // namespace qm
