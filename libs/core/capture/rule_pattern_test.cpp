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

}  // namespace
}  // namespace qm
