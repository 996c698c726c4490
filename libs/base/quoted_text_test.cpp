#include "base/quoted_text.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(QuotedText, ALongTextIsQuotedAsItsStartWithItsLength) {
  const std::string a63(63, 'a');
  struct Case {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", "``"},
      {"textLimit", "`textLimit`"},
      {std::string(64, 'a'), "`" + std::string(64, 'a') + "`"},
      {std::string(65, 'a'), "`" + std::string(64, 'a') + "…` (65 bytes)"},
      {std::string(10 << 20, 'x'), "`" + std::string(64, 'x') + "…` (10485760 bytes)"},
      // A character across the cut is left out whole.
      {a63 + "\xC3\xBC" + "b", "`" + a63 + "…` (66 bytes)"},
      {std::string(61, 'a') + "\xE2\x82\xAC", "`" + std::string(61, 'a') + "\xE2\x82\xAC`"},
      {std::string(62, 'a') + "\xE2\x82\xAC", "`" + std::string(62, 'a') + "…` (65 bytes)"},
      // Bytes that are no UTF-8 are cut where they stand.
      {std::string(70, '\x80'), "`" + std::string(61, '\x80') + "…` (70 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.text), c.quoted) << c.text.size();
  EXPECT_EQ(quote(std::string(100, 'n'), "", ""), std::string(64, 'n') + "… (100 bytes)");
}

// A text from outside cannot forge a log line or put a raw NUL into one: control characters are
// quoted as escapes; everything else, backslashes and other scripts included, stays as it is.
TEST(QuotedText, ControlCharactersAreQuotedAsEscapes) {
  struct Case {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"2.1\n2024-05-01 10:00:00 [error] forged", "`2.1\\n2024-05-01 10:00:00 [error] forged`"},
      {std::string("2.1\0x", 5), "`2.1\\u{0}x`"},
      {"a\r\tb\x1b[31m\x7f", "`a\\r\\tb\\u{1b}[31m\\u{7f}`"},
      {"C:\\Users\\Anna — Bücher", "`C:\\Users\\Anna — Bücher`"},
      // The cut is taken on the text itself, before the escapes.
      {std::string(70, '\n'), "`" + [] { std::string s; for (int i = 0; i < 64; ++i) s += "\\n"; return s; }() + "…` (70 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.text), c.quoted) << c.text.size();
}

}  // namespace
}  // namespace qm
