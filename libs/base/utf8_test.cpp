#include "base/utf8.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Utf8, ErrorNamesTheFirstBadByte) {
  struct Case {
    std::string bytes;
    std::optional<std::string> error;
  } cases[] = {
      {"", std::nullopt},
      {"plain", std::nullopt},
      {"gr\xC3\xBC\xC3\x9F", std::nullopt},
      {"\xC3", "incomplete utf-8 byte sequence from index 0"},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"a\xE2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"a\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_error(c.bytes), c.error) << c.bytes;
}

TEST(Utf8, LossyReplacesBadSequences) {
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_lossy("a\xE2\x82"), "a\xEF\xBF\xBD");
}

TEST(Utf8, PrefixSplitsNoCharacter) {
  const std::string euros = "\u20ac\u20ac";  // three bytes each
  EXPECT_EQ(utf8_prefix(euros, 6), euros);
  EXPECT_EQ(utf8_prefix(euros, 5), "\u20ac");
  EXPECT_EQ(utf8_prefix(euros, 3), "\u20ac");
  EXPECT_EQ(utf8_prefix(euros, 2), "");
  // Bytes that are not UTF-8 are cut where they stand, not back to the start.
  const std::string stray(8, '\x80');
  EXPECT_EQ(utf8_prefix(stray, 6), std::string(3, '\x80'));
}

TEST(Utf8, NfcComposes) {
  EXPECT_EQ(nfc("e\xCC\x81"), "\xC3\xA9");
  EXPECT_EQ(nfc("abc"), "abc");
}

// The shortcut past the normaliser must only take texts that are their own form C.
TEST(Utf8, ComposedShortcutStopsAtCombiningMarks) {
  struct Case {
    std::string text;
    bool shortcut;
    std::string form_c;
  } cases[] = {
      {"plain", true, "plain"},
      {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},      // precomposed Latin-1
      {"\xCB\xBF", true, "\xCB\xBF"},                            // U+02FF, the last one below U+0300
      {"e\xCC\x80", false, "\xC3\xA8"},                          // U+0300 combines with its neighbour
      {"\xE2\x84\xAB", false, "\xC3\x85"},                      // the angstrom sign maps to Å
      {"\xC3", false, nfc("\xC3")},                               // cut sequence: the normaliser decides
      {"\xC3(", false, nfc("\xC3(")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(composed_below_combining_marks(c.text), c.shortcut) << c.text;
    EXPECT_EQ(nfc(c.text), c.form_c) << c.text;
  }
}

TEST(Utf8, LowerCasesBeyondAscii) {
  EXPECT_EQ(unicode_lower("\xC3\x84" "BC"), "\xC3\xA4" "bc");
  EXPECT_EQ(unicode_lower("\xCE\xA3"), "\xCF\x83");
  EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");
}

// An all-ASCII text takes a short way; it must map as the same bytes do beside a non-ASCII letter,
// which takes the full mapping.
TEST(Utf8, AsciiTextsMapAsTheFullMappingDoes) {
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  for (const std::string& text : {every_ascii, std::string("Software\\Clients\\StartMenuInternet"), std::string()}) {
    EXPECT_EQ(unicode_lower(text) + "\xC3\xA4", unicode_lower(text + "\xC3\x84")) << text;
    EXPECT_EQ(utf8_lossy(text), text);
    EXPECT_EQ(utf8_lossy(text + "\xFF"), text + "\xEF\xBF\xBD");
  }
}

TEST(Utf8, LowerCasesWordFinalSigma) {
  struct Case {
    std::string text, lower;
  } cases[] = {
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},                   // ΟΣ: final
      {"\xCE\x9F\xCE\xA3 X", "\xCE\xBF\xCF\x82 x"},               // word ends at the space
      {"\xCE\x9F\xCE\xA3\xCE\x9F", "\xCE\xBF\xCF\x83\xCE\xBF"},   // ΟΣΟ: inside a word
      {"\xCE\xA3", "\xCF\x83"},                                     // alone: no word before it
      {"\xCE\x9F\xCE\xA3'", "\xCE\xBF\xCF\x82'"},                 // apostrophe is case-ignorable
      {"\xCE\x9F'\xCE\xA3", "\xCE\xBF'\xCF\x82"},
      {"\xCE\x9F\xCE\xA3'\xCE\x9F", "\xCE\xBF\xCF\x83'\xCE\xBF"},
      {"1\xCE\xA3", "1\xCF\x83"},                                   // a digit is not cased
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.text), c.lower) << c.text;
}

TEST(Utf8, TrimsUnicodeSpace) {
  EXPECT_EQ(trim_unicode("  a b \t\n"), "a b");
  EXPECT_EQ(trim_unicode("\xE3\x80\x80x\xC2\xA0"), "x");
  EXPECT_EQ(trim_unicode("   "), "");
}

TEST(Utf8, SplitsAtRunsOfUnicodeSpace) {
  using Words = std::vector<std::string_view>;
  struct Case {
    std::string_view text;
    Words words;
  } cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"one", {"one"}},
      {"  a  bc\td ", {"a", "bc", "d"}},
      // no-break space, ideographic space, line separator, narrow no-break space
      {"x\xC2\xA0y\xE3\x80\x80z\xE2\x80\xA8w\xE2\x80\xAFv", {"x", "y", "z", "w", "v"}},
      // a zero-width space is no white space
      {"a\u200Bb", {"a\u200Bb"}},
      {"\xC3\xA9t\xC3\xA9 caf\xC3\xA9", {"\xC3\xA9t\xC3\xA9", "caf\xC3\xA9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_unicode_whitespace(c.text), c.words) << c.text;
}

TEST(Utf8, FindsWhiteSpaceInside) {
  EXPECT_TRUE(contains_white_space("a\xE2\x80\xAF" "b"));  // U+202F
  EXPECT_TRUE(contains_white_space("a\x0B" "b"));
  EXPECT_FALSE(contains_white_space("a\xE2\x80\x8B" "b"));  // U+200B is no white space
  EXPECT_FALSE(contains_white_space("example.com"));
}

TEST(Utf8, CodePointsReplaceBadSequences) {
  EXPECT_EQ(code_points("a\xC3\xA4\xE2\x82\xAC"), U"a\u00E4\u20AC");
  EXPECT_EQ(code_points("a\xFF" "b"), U"a\uFFFDb");
  EXPECT_EQ(code_points(""), U"");
}

}  // namespace
}  // namespace qm
