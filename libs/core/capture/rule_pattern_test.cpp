#include "core/capture/rule_pattern.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "core/capture/rule_cache.h"

namespace qm {
namespace {

std::string check(std::string_view pattern) {
  const auto problem = check_rule_pattern(pattern);
  return problem ? std::string(rule_pattern_problem_name(*problem)) : "usable";
}

// The plain reading orders a range by the characters its escaped ends stand for, as the compiler
// does: it took "[\\x5a--]" (from "Z" down to "-"), which the compiler refuses.
TEST(RulePatternTest, AnEscapedRangeEndCountsByItsCharacter) {
  for (const char* pattern : {"[\\x5a--]", "[\\x{7a}-a]", "[\\r-\\n]"}) {
    EXPECT_EQ(read_rule_pattern(pattern), RulePatternProblem::Syntax) << pattern;
    EXPECT_FALSE(build_rule_regex(pattern)) << pattern;
  }
  for (const char* pattern : {"[\\n-\\r]x", "[\\x41-\\x5a]x", "[a-\\x{7a}]x"}) {
    EXPECT_EQ(read_rule_pattern(pattern), std::nullopt) << pattern;
    EXPECT_TRUE(build_rule_regex(pattern)) << pattern;
  }
}

TEST(RulePatternTest, TheProblemOfEachPattern) {
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += '(';
  nested += 'a';
  for (int i = 0; i < 300; ++i) nested += ')';
  const struct {
    std::string pattern;
    const char* code;
  } cases[] = {
      {"", "matchesEmpty"},
      {"a*", "matchesEmpty"},
      {"^$", "matchesEmpty"},
      {"(?i)", "matchesEmpty"},
      {"^\\d{13,19}$", "usable"},
      {"(?=x)a", "lookAround"},
      {"(?<!x)a", "lookAround"},
      {"(a)\\1", "backreference"},
      {"(?z)a", "flag"},
      {"(?i-)a", "flag"},
      {"(?ii)a", "flag"},
      {"(a", "bracket"},
      {"[a", "bracket"},
      {"a)", "bracket"},
      {"a(?", "bracket"},
      {"(?<name", "bracket"},
      {"*a", "repetition"},
      {"a{3,2}", "repetition"},
      {"a{x}", "repetition"},
      {"a{2", "repetition"},
      {"\\q", "escape"},
      {"a\\", "escape"},
      {"\\x{}", "escape"},
      {"\\x{110000}", "escape"},
      {"\\xZZ", "escape"},
      {"\\p{NoSuchClass}", "syntax"},
      {"[z-a]", "syntax"},
      {"[]-[]", "syntax"},  // the leading "]" starts a range down to "["
      {"[]-a]x", "usable"},
      {"[a--z]", "syntax"},  // a range from "a" down to "-", then "z"
      {"[!--]x", "usable"},
      {"\\p{^^L}", "syntax"},  // negated once at most
      {"\\p{^L}", "usable"},
      {"(?<>a)", "syntax"},
      {"\\b{nowhere}", "syntax"},
      {nested, "tooLarge"},
      {"\\w{10000}", "tooLarge"},
      {"(?<word>\\p{Letter}+)", "usable"},
      {"[[:alpha:]]+x", "usable"},
      {"\\bsecret\\b", "usable"},
      {std::string("a\0b", 3), "usable"},
      {"\xff\xfe", "syntax"},
      {"\u00e4\u00f6+", "usable"},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.pattern), c.code) << c.pattern.substr(0, 40);
  EXPECT_EQ(check(std::string(1 << 20, 'a')), "tooLarge");
}

TEST(RulePatternTest, TheFilterCompilesThroughTheSameLimits) {
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += '(';
  nested += 'a';
  for (int i = 0; i < 300; ++i) nested += ')';
  EXPECT_EQ(compile_rule_pattern(nested), nullptr);
  EXPECT_EQ(compile_rule_pattern("\\w{10000}"), nullptr);
  const auto named = compile_rule_pattern("(?<word>\\p{Letter}+)");
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(re2::RE2::PartialMatch("über", *named));
  const auto built = build_rule_regex("(?i)SECRET");
  ASSERT_TRUE(built);
  EXPECT_TRUE(re2::RE2::PartialMatch("a secret", **built));
  EXPECT_EQ(build_rule_regex("(a").error().kind, RuleRegexError::Kind::Syntax);
}

// The escapes of a code point the plain reading takes but the compiler writes otherwise.
TEST(RulePatternTest, CodePointEscapesTheReadingTakesCompile) {
  const struct {
    const char* pattern;
    const char* found;
  } cases[] = {
      {"\\u00e9", "caf\u00e9"},
      {"\\U0001F600", "a \U0001F600"},
      {"\\u{e9}", "\u00e9"},
      {"\\x{1F600}|\\u00e9", "\U0001F600"},
      {"[\\u00e0-\\u00ff]+", "\u00fc"},
      {"\\\\u0041", "\\u0041"},  // an escaped backslash, then the letters
      {"(?iu)caf\\u00c9", "CAF\u00c9"},
      {"(?u:\\w+)!", "word!"},
      {"(?u)a(?ui-s:b)", "aB"},
      {"\\p{Greek}[[:alpha:]]", "\u03b1b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_rule_pattern(c.pattern), std::nullopt) << c.pattern;
    const auto built = build_rule_regex(c.pattern);
    ASSERT_TRUE(built) << c.pattern << ": " << built.error().message;
    EXPECT_TRUE(re2::RE2::PartialMatch(c.found, **built)) << c.pattern;
    EXPECT_EQ(check(c.pattern), "usable") << c.pattern;
  }
  EXPECT_FALSE(re2::RE2::PartialMatch("A", **build_rule_regex("\\\\u0041")));
  EXPECT_EQ(read_rule_pattern("\xff\xfe"), RulePatternProblem::Syntax);
  // What the compiler cannot do, the reading names.
  const struct {
    const char* pattern;
    const char* code;
  } refused[] = {
      {"(?x)a b", "flag"},      // no verbose mode
      {"(?i-u)a", "flag"},      // never other than Unicode
      {"\\p{NoSuchScript}a", "syntax"},
      {"\\pQa", "syntax"},
      {"[[:alpla:]]a", "syntax"},
      {"\\\u00e9a", "escape"},  // the compiler escapes ASCII only
  };
  for (const auto& c : refused) {
    const auto problem = read_rule_pattern(c.pattern);
    ASSERT_TRUE(problem) << c.pattern;
    EXPECT_EQ(rule_pattern_problem_name(*problem), c.code) << c.pattern;
    EXPECT_EQ(check(c.pattern), c.code) << c.pattern;
  }
}

}  // namespace
}  // namespace qm
