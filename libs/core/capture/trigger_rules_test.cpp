#include "core/capture/trigger_rules.h"

#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

TypingBuffer typed_buffer(std::u32string chars, bool lost_start = false) { return {std::move(chars), lost_start}; }

TEST(TriggerRules, AlphanumericIsAsciiAndUnicodeLettersAndNumbers) {
  struct Case {
    char32_t c;
    bool alphanumeric;
  };
  const std::vector<Case> cases = {
      {U'a', true},       {U'Z', true},       {U'7', true},       {U' ', false},  {U';', false},
      {U'_', false},      {U'\u00A9', false},  // no character from U+0080 to U+00A9 qualifies
      {U'\u00AA', true},   {U'\u00B2', true},   {U'\u00E4', true},   {U'\u0416', true},
      {U'\u0663', true},   {U'\u2167', true},   {U'\u20AC', false},  {U'\u00B4', false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_alphanumeric(c.c), c.alphanumeric) << static_cast<std::uint32_t>(c.c);
  EXPECT_TRUE(starts_with_alphanumeric("\xC3\xA4rger"));
  EXPECT_FALSE(starts_with_alphanumeric(";sig"));
  EXPECT_FALSE(starts_with_alphanumeric(""));
}

TEST(TriggerRules, CaseIsIgnoredOnlyWhenTheTriggerSaysSo) {
  struct Case {
    TriggerText trigger;
    std::u32string chars;
    bool equal;
  };
  const std::vector<Case> cases = {
      {{"mfg", false}, U"mfg", true},
      {{"mfg", false}, U"MFG", false},
      {{"mfg", true}, U"MFG", true},
      {{"\xC3\xA4rger", true}, U"\u00C4RGER", true},
      {{"\xC3\xA4rger", false}, U"\u00C4RGER", false},
      {{"mfg", true}, U"mf", false},
      {{"mfg", true}, U"mfgx", false},
      {{"\xCF\x83x", true}, U"\u03A3X", true},  // sigma: no word-final form for a single character
  };
  for (const Case& c : cases) EXPECT_EQ(trigger_equals_chars(c.trigger, c.chars), c.equal) << c.trigger.text;
}

TEST(TriggerRules, BufferEndsWithTriggerOnlyAtAWordBoundary) {
  struct Case {
    std::u32string typed;
    bool lost_start;
    std::string trigger;
    bool found;
  };
  const std::vector<Case> cases = {
      {U"xmfg", false, "mfg", false},          {U"Best regards mfg", false, "mfg", true},
      {U" mfg", false, "mfg", true},           {U"mfg", false, "mfg", true},
      {U"mfg", true, "mfg", false},            {U";sig", true, ";sig", true},
      {U"abc;sig", false, ";sig", true},       {U"1mfg", false, "mfg", false},
      {U"\u00E4mfg", false, "mfg", false},     {U"\u20ACmfg", false, "mfg", true},
      {U"mf", false, "mfg", false},            {U"abc", false, "", false},
      {U"regards mfg", true, "mfg", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(buffer_ends_with_trigger(typed_buffer(c.typed, c.lost_start), {c.trigger, false}), c.found)
        << c.trigger << " lost_start " << c.lost_start;
}

TEST(TriggerRules, PushKeepsTheLastCharactersAndNotesTheCut) {
  TypingBuffer buffer;
  push_typed_text(buffer, "ab", 4);
  EXPECT_EQ(buffer.chars, U"ab");
  EXPECT_FALSE(buffer.lost_start);
  push_typed_text(buffer, "c\xE2\x82\xAC", 4);
  EXPECT_EQ(buffer.chars, U"abc\u20AC");
  EXPECT_FALSE(buffer.lost_start);
  push_typed_text(buffer, "d", 4);
  EXPECT_EQ(buffer.chars, U"bc\u20ACd");
  EXPECT_TRUE(buffer.lost_start);

  TypingBuffer none;
  push_typed_text(none, "xyz", 0);
  EXPECT_TRUE(none.chars.empty());
  EXPECT_TRUE(none.lost_start);
}

TEST(TriggerRules, WholeBufferTriggerNeedsALostStartAndTakesTheEarliestEntry) {
  const std::vector<TriggerText> triggers = {{"mfg", true}, {"MFG", false}, {"abc", false}};
  EXPECT_EQ(whole_buffer_trigger(typed_buffer(U"MFG", true), triggers), "mfg");
  EXPECT_EQ(whole_buffer_trigger(typed_buffer(U"MFG", false), triggers), std::nullopt);
  EXPECT_EQ(whole_buffer_trigger(typed_buffer(U"xabc", true), triggers), std::nullopt);
  EXPECT_EQ(whole_buffer_trigger(typed_buffer(U"abc", true), {}), std::nullopt);
}

TEST(TriggerRules, FindTakesTheLongestThenTheEarliestListed) {
  struct Case {
    std::vector<TriggerText> triggers;
    TypingBuffer typed;
    std::optional<TriggerFind> found;
  };
  const std::vector<Case> cases = {
      // Both end the text: the longer wins, wherever it is listed.
      {{{"ab", false}, {"xab", false}}, typed_buffer(U" xab"), TriggerFind{"xab", true}},
      {{{"xab", false}, {"ab", false}}, typed_buffer(U" xab"), TriggerFind{"xab", true}},
      // "ab" follows the letter c, so only "cab" stands at a boundary.
      {{{"ab", false}, {"cab", false}}, typed_buffer(U" cab"), TriggerFind{"cab", true}},
      // Equal lengths: the one listed first.
      {{{"qqq", true}, {"QQQ", false}}, typed_buffer(U" QQQ"), TriggerFind{"qqq", true}},
      {{{"QQQ", false}, {"qqq", true}}, typed_buffer(U" QQQ"), TriggerFind{"QQQ", true}},
      // A cut buffer holding exactly the trigger: only the tolerant lookup finds it.
      {{{"mfg", false}}, typed_buffer(U"mfg", true), TriggerFind{"mfg", false}},
      {{{";sig", false}}, typed_buffer(U";sig", true), TriggerFind{";sig", true}},
      {{{"mfg", false}}, typed_buffer(U"xmfg"), std::nullopt},
      {{}, typed_buffer(U"mfg", true), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = find_typed_trigger(c.typed, c.triggers);
    EXPECT_EQ(found, c.found) << (found ? found->text : std::string("none"));
  }
}

}  // namespace
}  // namespace qm
