#include "core/capture/rule_matches.h"

#include <gtest/gtest.h>

#include "core/store/testing/open_store.h"

namespace qm {
namespace {

TEST(RuleMatchesInStore, SortsTheMatchingClipsIntoTheirLists) {
  testing::OpenStore store;
  const Clip number = store.copy_text("4111111111111111\n");
  const Clip saved = store.copy_text("1234567890123");
  ASSERT_TRUE(store.store().set_pinned(saved.id, true));
  const Clip masked = store.copy_text("9999999999999", true, MaskedBy{MaskedBy::User{}});
  store.copy_text("no digits here");
  auto matches = rule_matches_in_store(store.store(), "^\\d{13,19}$");
  ASSERT_TRUE(matches) << matches.error().text();
  EXPECT_EQ(matches->unsaved, (std::vector<Id>{number.id, masked.id}));
  EXPECT_EQ(matches->saved, (std::vector<Id>{saved.id}));
  EXPECT_EQ(matches->to_mask, (std::vector<Id>{number.id, saved.id}));
  for (std::string_view pattern : {"   ", "("}) {
    auto none = rule_matches_in_store(store.store(), pattern);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, RuleMatches{}) << pattern;
  }
}

// The pattern is searched as the filter compiles it: its own spaces are part of the rule, and
// only the clip's text is also tried trimmed.
TEST(RuleMatchesInStore, ThePatternIsTakenUntrimmed) {
  testing::OpenStore store;
  const Clip inner = store.copy_text("a secret word");
  const Clip top = store.copy_text("top secret");
  const Clip padded = store.copy_text("  4111111111111111\n");
  const struct {
    std::string_view pattern;
    std::vector<Id> found;
  } cases[] = {
      {"secret ", {inner.id}},
      {"secret", {inner.id, top.id}},
      {"^\\d{16}$", {padded.id}},
      {"  ^\\d{16}$ ", {}},
  };
  for (const auto& c : cases) {
    auto matches = rule_matches_in_store(store.store(), c.pattern);
    ASSERT_TRUE(matches) << c.pattern;
    EXPECT_EQ(matches->unsaved, c.found) << "'" << c.pattern << "'";
  }
}

}  // namespace
}  // namespace qm
