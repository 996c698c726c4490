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

}  // namespace
}  // namespace qm
