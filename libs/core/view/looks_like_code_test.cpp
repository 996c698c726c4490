#include "core/view/looks_like_code.h"

#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(LooksLikeCode, PrefixesTokensArrowsAndConst) {
  struct Case {
    std::string text;
    bool code;
  } cases[] = {
      {"https://example.org/x", true},
      {"http://example.org", true},
      {"   https://example.org", true},  // trimmed before the test
      {"\xE2\x80\x83http://x", true},     // Unicode white space too
      {"httpx://example.org", false},
      {"C:\\Users\\me", true},
      {"c:\\", true},
      {"C:/Users", false},
      {"/usr/bin", true},
      {"{\"a\":1}", true},
      {"[1, 2]", true},
      {"QUJDREVGR0hJSktMTU5PUA==", true},
      {"abcdefghijklmnop", true},          // 16 letters
      {"abcdefghijklmno", false},          // 15 letters
      {"abcdefghijklmnop q", false},       // the token must be the whole text
      {"x => x + 1", true},
      {"a=>b", true},
      {"const x = 1", true},
      {"let y = const;", true},
      {"constant", false},
      {"inconstant", false},
      {"\xC3\xA9" "const", false},          // a letter before the word
      {"const\xC3\xA4", false},
      {"(const)", true},
      {"Hello, world", false},
      {"", false},
      {"  ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_code(c.text), c.code) << c.text;
}

TEST(LooksLikeCode, BadBytesDoNotCrash) {
  EXPECT_FALSE(looks_like_code("\xFF\xFE plain"));
  EXPECT_TRUE(looks_like_code("\xFF => x"));
}

}  // namespace
}  // namespace qm
