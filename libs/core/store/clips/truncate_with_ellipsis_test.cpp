#include <gtest/gtest.h>

#include "core/store/clips/truncate_with_ellipsis.h"

namespace qm {
namespace {

TEST(TruncateWithEllipsis, CutsAtCharactersNotBytes) {
  struct Case {
    std::string_view text;
    std::size_t n;
    std::string_view expected;
  } cases[] = {
      {"", 0, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\u2026"},
      {"abc", 0, "\u2026"},
      {"\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9"},
      {"\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9\u2026"},
      {"a\U0001F600b", 2, "a\U0001F600\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_with_ellipsis(c.text, c.n), c.expected) << c.text << " " << c.n;
}

}  // namespace
}  // namespace qm
