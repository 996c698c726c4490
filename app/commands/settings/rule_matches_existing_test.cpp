#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/testing/store_command_fixture.h"
#include "core/capture/pending_deletions.h"
#include "core/store/clips/edit_clip.h"

namespace qm::app {
namespace {

class RuleMatchesTest : public StoreCommandTest {
 protected:
  RuleMatchesTest() {
    capture_->pending_deletions = std::make_shared<PendingDeletions>();
    capture_->data_dir = env_.data_dir();
    shell_.state().manage(capture_);
    state_->refresh_clip_triggers = [this] { ++refreshed_; };
  }
  static ordered_json rule(const std::string& pattern, const char* note = "card") {
    return {{"pattern", pattern}, {"note", note}, {"action", "mask"}};
  }
  ordered_json matches(const std::string& pattern) { return value("rule_matches_existing", {{"rule", rule(pattern)}}); }
  ordered_json apply(const std::string& pattern, const char* action, const ordered_json& include_saved = nullptr) {
    return value("rule_apply_existing", {{"rule", rule(pattern)}, {"action", action}, {"includeSaved", include_saved}});
  }
  static ordered_json counts(int history, int saved, int maskable) {
    return {{"history", history}, {"saved", saved}, {"maskable", maskable}};
  }
  static ordered_json outcome(int changed) { return {{"changed", changed}, {"undoable", 0}, {"undoUntil", 0}}; }

  std::shared_ptr<CaptureRecord> capture_ = std::make_shared<CaptureRecord>();
  int refreshed_ = 0;
};

TEST_F(RuleMatchesTest, TheCountsOfAPattern) {
  clip("pin 4111 here", false);
  clip("saved 4222", true);
  clip("no digits", false);
  EXPECT_EQ(matches("\\d{4}"), counts(1, 1, 2));
  EXPECT_EQ(matches("   "), counts(0, 0, 0));
  EXPECT_EQ(matches("(unclosed"), counts(0, 0, 0));
  EXPECT_EQ(matches(std::string("\0", 1)), counts(0, 0, 0));
  EXPECT_EQ(matches("\xff\xfe"), counts(0, 0, 0));
  EXPECT_EQ(matches(std::string(1 << 20, 'a')), counts(0, 0, 0));
}

TEST_F(RuleMatchesTest, AClipWhoseEarlierTextMatchesCounts) {
  const std::string edited = clip("secret 4111", false);
  ASSERT_TRUE(merge_clip_into(*state_->store, *Id::parse(edited), "nothing left", false, std::nullopt, false));
  EXPECT_EQ(matches("4111"), counts(1, 0, 1));
  EXPECT_EQ(matches("nothing"), counts(1, 0, 1));
}

TEST_F(RuleMatchesTest, MaskingChangesWhatIsNotMaskedYetOnce) {
  clip("pin 4111", false);
  clip("saved 4222", true);
  EXPECT_EQ(apply("\\d{4}", "mask"), outcome(2));
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
  EXPECT_EQ(matches("\\d{4}"), counts(1, 1, 0));
  EXPECT_EQ(apply("\\d{4}", "mask"), outcome(0));
  EXPECT_TRUE(take_events().empty());
}

TEST_F(RuleMatchesTest, DiscardingWithoutIncludeSavedLeavesSavedClips) {
  const std::string saved = clip("saved 4222", true);
  EXPECT_EQ(apply("\\d{4}", "discard"), outcome(0));
  EXPECT_EQ(apply("\\d{4}", "discard", false), outcome(0));
  EXPECT_TRUE(take_events().empty());
  EXPECT_TRUE(this->saved(saved));
}

TEST_F(RuleMatchesTest, DiscardingDeletesTheHitsUndoablyAndSavedOnesOnlyWhenAsked) {
  const std::string history = clip("pin 4111", false);
  const std::string saved = clip("saved 4222", true);
  const std::string other = clip("no digits", false);
  const ordered_json first = apply("\\d{4}", "discard");
  EXPECT_EQ(first, (ordered_json{{"changed", 1}, {"undoable", 1}, {"undoUntil", kStoreCommandNow + 10'000}}));
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
  EXPECT_EQ(refreshed_, 1);
  EXPECT_EQ(integer("SELECT count(*) FROM clips WHERE id = ?", history), 0);
  EXPECT_TRUE(this->saved(saved));

  const ordered_json second = apply("\\d{4}", "discard", true);
  EXPECT_EQ(second, (ordered_json{{"changed", 1}, {"undoable", 2}, {"undoUntil", kStoreCommandNow + 10'000}}))
      << "the batch grows";
  EXPECT_EQ(value("undo_delete", ordered_json::object()), (ordered_json{{"restored", 2}, {"failed", 0}}));
  for (const std::string& id : {history, saved, other})
    EXPECT_EQ(integer("SELECT count(*) FROM clips WHERE id = ?", id), 1) << id;
  EXPECT_TRUE(this->saved(saved));
}

TEST_F(RuleMatchesTest, ThePatternCheckAnswersNullOrTheProblem) {
  EXPECT_EQ(value("privacy_rule_check", {{"pattern", "^\\d{13,19}$"}}), nullptr);
  EXPECT_EQ(value("privacy_rule_check", {{"pattern", "a*"}}), "matchesEmpty");
  EXPECT_EQ(value("privacy_rule_check", {{"pattern", "(?=x)a"}}), "lookAround");
  EXPECT_FALSE(run("privacy_rule_check", ordered_json::object()).ok);
}

// The page's check and the rule's search read a pattern as the filter compiles it: \w, \d and \b
// in every script, and a group name twice is no pattern.
TEST_F(RuleMatchesTest, TheCheckAndTheSearchReadClassesInEveryScript) {
  clip("\u0436\u0443\u043a", false);
  clip("J\u00fcrgen Wei\u00df", false);
  clip("a-b", false);
  clip("un caf\u00e9 noir", false);
  clip("\u0663", false);
  for (const char* pattern : {"^\\w+$", "\\d", "[^\\w]", "\\bcaf\u00e9\\b", "\\s"})
    EXPECT_EQ(value("privacy_rule_check", {{"pattern", pattern}}), nullptr) << pattern;
  EXPECT_EQ(value("privacy_rule_check", {{"pattern", "(?P<n>a)(?P<n>b)"}}), "syntax");
  EXPECT_EQ(matches("^\\w+$"), counts(2, 0, 2)) << "the word and the digit: a-b holds a dash";
  EXPECT_EQ(matches("^\\w+\\s\\w+$"), counts(1, 0, 1));
  EXPECT_EQ(matches("\\bcaf\u00e9\\b"), counts(1, 0, 1));
  EXPECT_EQ(matches("^\\d$"), counts(1, 0, 1));
  EXPECT_EQ(matches("(?P<n>a)(?P<n>b)"), counts(0, 0, 0));
}

TEST_F(RuleMatchesTest, BadArgumentsAreTheArgumentError) {
  const ordered_json cases[] = {
      ordered_json::object(),
      {{"rule", rule("a")}, {"action", "burn"}},
      {{"rule", rule("a")}, {"action", "mask"}, {"includeSaved", "yes"}},
      {{"rule", 5}, {"action", "mask"}},
  };
  for (const ordered_json& args : cases) {
    const Answer answer = run("rule_apply_existing", args);
    EXPECT_FALSE(answer.ok) << args.dump();
    EXPECT_TRUE(answer.text.starts_with("invalid args `")) << answer.text;
  }
}

}  // namespace
}  // namespace qm::app
