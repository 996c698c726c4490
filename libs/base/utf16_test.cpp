#include "base/utf16.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Utf16, RoundTripsEveryPlane) {
  for (std::string text : {"", "plain", "gr\xC3\xBC\xC3\x9F", "\xE2\x82\xAC", "\xF0\x9F\x98\x80 smile"})
    EXPECT_EQ(utf8_from_utf16(utf16_from_utf8(text)), text) << text;
  EXPECT_EQ(utf16_from_utf8("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::u16string units;
    std::string text;
  } cases[] = {
      {{u'a', 0xD800, u'b'}, "a\xEF\xBF\xBD" "b"},
      {{0xDC00}, "\xEF\xBF\xBD"},
      {{0xD83D}, "\xEF\xBF\xBD"},
      {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_from_utf16(c.units), c.text);
}

TEST(Utf16, InvalidUtf8IsRepairedBeforeEncoding) {
  EXPECT_EQ(utf16_from_utf8("a\xFF"), (std::u16string{u'a', 0xFFFD}));
}

TEST(Utf16, LittleEndianBytesIgnoreAnOddTrailingByte) {
  const Bytes bytes = {'h', 0, 'i', 0, 0x41};
  EXPECT_EQ(utf16_units_from_le(bytes), u"hi");
  EXPECT_EQ(utf16le_bytes(u"hi"), (Bytes{'h', 0, 'i', 0}));
}

TEST(Utf16, UntilNulStopsAtTheFirstNul) {
  EXPECT_EQ(until_nul(std::u16string_view(u"ab\0cd", 5)), u"ab");
  EXPECT_EQ(until_nul(u"abc"), u"abc");
}

}  // namespace
}  // namespace qm
