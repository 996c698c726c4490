#include "base/utf16.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Utf16Test, ConvertsBothWaysAndReplacesWhatIsBroken) {
  struct Row {
    std::u16string utf16;
    std::string utf8;
  };
  const Row rows[] = {
      {u"", ""},
      {u"Grüße", "Grüße"},
      {u"\U0001F600 ok", "\xF0\x9F\x98\x80 ok"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(utf8_from_utf16(row.utf16), row.utf8);
    EXPECT_EQ(utf16_from_utf8(row.utf8), row.utf16);
  }
  // Unpaired surrogates on the way out, invalid bytes on the way in.
  EXPECT_EQ(utf8_from_utf16(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}),
            "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(utf16_from_utf8("a\xFFz"), u"a\uFFFDz");
}

TEST(Utf16Test, LittleEndianBytesAndTheFirstZero) {
  EXPECT_EQ(utf16le_bytes(u"A\u00E9"), (Bytes{0x41, 0, 0xE9, 0}));
  EXPECT_EQ(utf16_from_le_bytes(Bytes{0x41, 0, 0x42, 0, 0x43}), u"AB");
  EXPECT_EQ(up_to_first_zero(std::u16string_view(u"ab\0cd", 5)), u"ab");
  EXPECT_EQ(up_to_first_zero(u"abc"), u"abc");
}

}  // namespace
}  // namespace qm
