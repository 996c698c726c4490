#include "base/bytes.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Bytes, HexDecodeTakesEitherCaseAndRefusesBadDigits) {
  EXPECT_EQ(hex_decode("00ff7A"), (Bytes{0x00, 0xff, 0x7a}));
  EXPECT_EQ(hex_decode(""), Bytes{});
  for (const char* bad : {"0", "abc", "0g", " 0", "0x1f"}) EXPECT_EQ(hex_decode(bad), std::nullopt) << bad;
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(hex_decode(hex_lower(all)), all);
}

}  // namespace
}  // namespace qm
