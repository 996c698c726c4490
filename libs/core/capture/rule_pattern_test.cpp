#include "core/capture/rule_pattern.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "base/utf8.h"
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
      {"(?P<n>a)(?P<n>b)", "syntax"},  // the compiler would take a name twice
      {"(?<n>a)|(?P<n>b)", "syntax"},
      {"(?P<n>a)(?P<m>b)", "usable"},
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

bool matches(std::string_view pattern, std::string_view text) {
  const auto built = build_rule_regex(pattern);
  EXPECT_TRUE(built) << pattern << ": " << built.error().message;
  return built && re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), **built);
}

// Perl classes and word boundaries read every script, as a rule written for German, French,
// Russian or Arabic text needs; inside brackets and negated too.
TEST(RulePatternTest, PerlClassesAndBoundariesAreUnicode) {
  const struct {
    const char* pattern;
    const char* text;
    bool found;
  } cases[] = {
      {"^\\w+$", "\u00e9t\u00e9", true},
      {"^\\w+$", "\u0436\u0443\u043a", true},
      {"^\\w+$", "na\u00efve", true},
      {"^\\w+$", "a_b", true},
      {"^\\w+$", "a-b", false},
      {"^\\w+$", "e\u0301", true},  // a combining mark belongs to its word
      {"\\d", "\u0663", true},
      {"\\d", "7", true},
      {"\\d", "x", false},
      {"[^\\w]", "\u00e9", false},
      {"[^\\w]", "-", true},
      {"\\W", "\u00e9", false},
      {"[\\W]", "\u00e9", false},
      {"[^\\W]", "\u00e9", true},
      {"[^\\W]", "-", false},
      {"[^\\W\\d]", "\u0663", false},
      {"[\\d-]+x", "\u0663-x", true},
      {"\\D", "\u0663", false},
      {"[^\\D]", "\u0663", true},
      {"\\s", "\u00a0", true},
      {"\\s", "\u3000", true},
      {"[\\s]", "\u2028", true},
      {"\\S", "\u00a0", false},
      {"[^\\S]", "\u00a0", true},
      {"[\\S]", "\u00e9", true},
      {"\\bcaf\u00e9\\b", "un caf\u00e9 noir", true},
      {"\\bcaf\u00e9\\b", "un caf\u00e9s noir", false},
      {"\\bcaf\u00e9\\b", "caf\u00e9", true},
      {"\\b\u0436\u0443\u043a", "\u043c\u0436\u0443\u043a", false},
      {"\\bbar", "\u00e9bar", false},
      {"(?i)\\bCAF\u00c9\\b", "un caf\u00e9.", true},
      {"caf\u00e9\\B", "caf\u00e9s", true},
      {"caf\u00e9\\B", "caf\u00e9 ", false},
      {"\\B\u00e9", "caf\u00e9", true},
      {"\\B\u00e9", " \u00e9", false},
      {"a\\b-", "a-", true},    // a word character, then another kind: always a boundary
      {"a\\b\u00e9", "a\u00e9", false},  // two word characters: never
      {"\\d+\\b", "\u0663\u0664", true},
      {"\\d+\\b", "12\u00e9", false},
      {"\\b[a-z]+\\b", "\u00e9t\u00e9", false},  // a class of one side decides as its character would
      {"\\b[a-z]+\\b", "\u00e9t\u00e9 et", true},
      {"\\b\\p{Lu}[a-z]+", "\u00c9Mile", false},
      {"[[:digit:]]\\b", "1\u00e9", false},
      {"[^\\W]\\b", "\u00e9\u00e9", true},
      {"\\b[\\u00e0-\\u00f6]", "a\u00e9", false},
      {"\\b(?:caf\u00e9|th\u00e9)\\b", "un th\u00e9 noir", true},  // a group whose branches agree
      {"\\b(?:caf\u00e9|th\u00e9)\\b", "un th\u00e9s", false},
      {"\\b(?:caf\u00e9|th\u00e9)\\b", "\u00e9th\u00e9", false},
      {"-(?:\u00e9t\u00e9|(?i)\u00e9)\\b", "-\u00c9\u00e9", false},
      {"x(?P<n>\\d+)\\b\\s", "x12 ", true},
      {"\\b[[:x]", "a:", true},  // "[:" that names no class, in a class of both sides
  };
  for (const auto& c : cases) EXPECT_EQ(matches(c.pattern, c.text), c.found) << c.pattern << " in " << c.text;
}

// Over every code point, \w and \W split the text in two, and a class holding either answers as
// the class alone; likewise \d and \s.
TEST(RulePatternTest, EachPerlClassAndItsNegationSplitEveryCodePoint) {
  for (const char letter : {'w', 'd', 's'}) {
    const std::string lower = std::string("\\") + letter;
    const std::string upper = std::string("\\") + static_cast<char>(letter - 32);
    const auto in = build_rule_regex("^" + lower + "$");
    const auto out = build_rule_regex("^" + upper + "$");
    const auto in_class = build_rule_regex("^[^" + upper + "]$");
    const auto out_class = build_rule_regex("^[" + upper + "]$");
    ASSERT_TRUE(in && out && in_class && out_class) << letter;
    std::string text;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      text.clear();
      append_utf8(text, cp);
      const bool word = re2::RE2::FullMatch(text, **in);
      ASSERT_NE(word, re2::RE2::FullMatch(text, **out)) << letter << " U+" << std::hex << static_cast<std::uint32_t>(cp);
      ASSERT_EQ(word, re2::RE2::FullMatch(text, **in_class)) << letter << " U+" << std::hex << static_cast<std::uint32_t>(cp);
      ASSERT_NE(word, re2::RE2::FullMatch(text, **out_class)) << letter << " U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
}

// A boundary at an edge of the pattern reads the character beyond the match, which the match
// leaves out: the span is the word's.
TEST(RulePatternTest, ABoundaryAtTheEdgeLeavesItsNeighbourOutOfTheMatch) {
  const struct {
    const char* pattern;
    const char* text;
    std::size_t start, end;
  } cases[] = {
      {"\\bcaf\u00e9\\b", "un caf\u00e9 noir", 3, 8},
      {"\\bcaf\u00e9\\b", "caf\u00e9", 0, 5},
      {"(?i)\\b\\w+", "--\u00c9t\u00e9", 2, 7},
      {"\\d+\\b", "n\u00b0 42.", 4, 6},
  };
  for (const auto& c : cases) {
    const auto compiled = compile_rule_pattern(c.pattern);
    ASSERT_NE(compiled, nullptr) << c.pattern;
    const auto span = search_pattern(*compiled, c.text);
    ASSERT_TRUE(span) << c.pattern;
    EXPECT_EQ(span->start, c.start) << c.pattern;
    EXPECT_EQ(span->end, c.end) << c.pattern;
  }
}

}  // namespace
}  // namespace qm
