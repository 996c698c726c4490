#include "base/base64.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Base64, EncodesWithPadding) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  const Case cases[] = {{"", ""}, {"T", "VA=="}, {"Te", "VGU="}, {"Tes", "VGVz"}, {"Test", "VGVzdA=="},
                        {"\xFB\xFF", "+/8="}};
  for (const Case& c : cases) EXPECT_EQ(base64_encode(as_bytes(c.bytes)), c.text) << c.bytes;
}

TEST(Base64, DecodesOnlyExactlyPaddedStandardText) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"VGVzdA==", "Test"},
      {"VGVzdB==", "Test"},  // unused low bits need not be zero
      {"VGU=", "Te"},
      {"+/8=", "\xFB\xFF"},
      {"VGVzdA", std::nullopt},     // missing padding
      {"VGVzdA=", std::nullopt},    // length not a multiple of 4
      {"VG=zdA==", std::nullopt},   // "=" inside
      {"V===", std::nullopt},       // three padding characters
      {"====", std::nullopt},
      {"VGVz-_8=", std::nullopt},   // URL alphabet
      {"VGVz dA=", std::nullopt},
  };
  for (const Case& c : cases) {
    auto decoded = base64_decode(c.text);
    if (!c.bytes) {
      EXPECT_FALSE(decoded) << c.text;
      continue;
    }
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(as_text(*decoded), *c.bytes) << c.text;
  }
}

TEST(Base64, CanonicalDecodingAlsoRefusesUnusedBitsThatAreSet) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> bytes;
  };
  const Case cases[] = {
      {"", ""},         {"VGVzdA==", "Test"}, {"VGVzdB==", std::nullopt}, {"VGU=", "Te"},
      {"VGV=", std::nullopt}, {"+/8=", "\xFB\xFF"}, {"+/9=", std::nullopt}, {"VGVz", "Tes"},
      {"VGVzdA", std::nullopt}, {"VGVz\ndA==", std::nullopt},
  };
  for (const Case& c : cases) {
    auto decoded = base64_decode_canonical(c.text);
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << c.text;
    if (c.bytes) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
  }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  for (std::size_t n : {0u, 1u, 2u, 3u, 255u, 256u}) {
    Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(base64_decode(base64_encode(part)), part) << n;
  }
}

}  // namespace
}  // namespace qm
