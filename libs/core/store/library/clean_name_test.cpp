#include <gtest/gtest.h>

#include "base/utf8.h"
#include "core/store/library/clean_name.h"

namespace qm {
namespace {

TEST(CleanName, TrimsCutsAndTrimsAgain) {
  std::string long_umlauts;
  for (int i = 0; i < 250; ++i) long_umlauts += "\xC3\xA4";  // ä, two bytes each
  std::string cut_umlauts;
  for (int i = 0; i < 200; ++i) cut_umlauts += "\xC3\xA4";
  struct Case {
    std::string text;
    std::size_t max;
    std::optional<std::string> cleaned;
  } cases[] = {
      {"  Work  ", 80, "Work"},
      {"   ", 200, std::nullopt},
      {"", 80, std::nullopt},
      {"\xE3\x80\x80\xC2\xA0", 80, std::nullopt},             // ideographic and no-break spaces
      {long_umlauts, 200, cut_umlauts},                       // code points, not bytes
      {"abc   def", 5, "abc"},                                // the cut leaves white space
      {std::string(79, 'a') + "\xF0\x9F\x98\x80" + "zz", 80,  // a 4-byte emoji is one character
       std::string(79, 'a') + "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       80,
       "a\xEF\xBF\xBD"
       "b"},  // bad bytes repaired
  };
  for (const auto& c : cases) {
    auto got = clean_name(c.text, c.max);
    EXPECT_EQ(got, c.cleaned) << c.text;
    if (got) {
      EXPECT_FALSE(utf8_error(*got));
    }
  }
}

}  // namespace
}  // namespace qm
