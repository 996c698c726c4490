#include "core/transforms/fit/text_class.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

constexpr std::string_view kJwt =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2"
    "MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";

TEST(TextClass, TheFirstCheckThatHoldsDecides) {
  struct Case {
    std::string text;
    TextClass text_class;
  };
  const Case cases[] = {
      {"{\n  \"a\": 1,\n  \"b\": [1, 2]\n}", TextClass::Json},  // JSON before the line count
      {"  [1,2]\n", TextClass::Json},
      {"{not json", TextClass::Plain},
      {std::string(kJwt), TextClass::Jwt},
      {"Bearer " + std::string(kJwt), TextClass::Plain},  // white space: no JWT, and one line
      {"eyJhbGciOiJIUzI1NiJ9.e30", TextClass::Plain},  // two parts
      {"pear\napple\nfig", TextClass::SeveralLines},
      {"one\r\n\r\n  \n", TextClass::Plain},
      {"https://example.com/x", TextClass::WebAddress},
      {"HTTP://a.b", TextClass::WebAddress},
      {"https://a b", TextClass::Plain},
      {"C:\\Program Files\\x", TextClass::Path},
      {"c:/x", TextClass::Path},
      {"\\\\server\\share", TextClass::Path},
      {"/usr/bin", TextClass::Path},
      {"/usr", TextClass::Plain},
      {"48656c6c6f", TextClass::Hex},
      {"0xff", TextClass::Number},
      {"1234", TextClass::Number},  // as hex it reads as control characters
      {"-42", TextClass::Number},
      {"SGVsbG8gV29ybGQ=", TextClass::Base64},
      {"caf\\u00e9", TextClass::Escaped},
      {"\\u0041", TextClass::Escaped},
      {"\\ud83d", TextClass::Plain},  // does not unescape
      {"hello world", TextClass::Plain},
      {"", TextClass::Plain},
      {" \n\t", TextClass::Plain},
  };
  for (const Case& c : cases) EXPECT_EQ(text_class(c.text), c.text_class) << c.text;
}

TEST(TextClass, ReadableTextIsNonEmptyWithoutControlCharacters) {
  struct Case {
    TransformId id;
    std::string_view text;
    bool readable;
  };
  using enum TransformId;
  const Case cases[] = {
      {HexDecode, "48656c6c6f", true},
      {HexDecode, "1234", false},            // U+0012
      {Base64Decode, "wpA=", false},         // U+0090
      {UnicodeUnescape, "\\u007f", false},
      {UnicodeUnescape, "\\u00a0", true},
      {Upper, "a\tb\r\n", true},
      {Upper, "", false},
      {JsonPretty, "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(yields_readable_text(c.id, c.text), c.readable) << c.text;
}

}  // namespace
}  // namespace qm
