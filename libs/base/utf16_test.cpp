#include "base/utf16.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Utf16, ToUtf8ReplacesUnpairedSurrogates) {
  struct Case {
    std::u16string in;
    std::string want;
  } cases[] = {
      {u"restart", "restart"},
      {u"Neu starten", "Neu starten"},
      {u"\u00fc\u20ac", "\xc3\xbc\xe2\x82\xac"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {std::u16string(1, char16_t(0xD83D)) + u"x", "\xef\xbf\xbdx"},  // a lone high surrogate
      {u"x" + std::u16string(1, char16_t(0xDE00)), "x\xef\xbf\xbd"},  // a lone low surrogate
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xef\xbf\xbd\xef\xbf\xbd"},  // the wrong order
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.in), c.want);
}

TEST(Utf16, FromUtf8RoundTripsAndRepairs) {
  for (std::string text : {"", "Quillmere", "Gr\xc3\xbc\xc3\x9f" "e", "\xf0\x9f\x98\x80 ok"})
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
  EXPECT_EQ(utf8_to_utf16("a\xff" "b"), u"a\uFFFDb");
  EXPECT_EQ(utf8_to_utf16("\xf0\x9f\x98\x80"), u"\U0001F600");
}

TEST(Utf16, UntilNulStopsAtTheFirstNul) {
  const char16_t with[] = {u'a', u'b', 0, u'c'};
  EXPECT_EQ(until_nul(with), u"ab");
  const char16_t without[] = {u'a', u'b'};
  EXPECT_EQ(until_nul(without), u"ab");
  EXPECT_EQ(until_nul({}), u"");
}

}  // namespace
}  // namespace qm
