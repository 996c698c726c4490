#include "base/id.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Id, RandomIsVersion4AndWrittenAs32LowercaseDigits) {
  Id a = Id::random_v4();
  Id b = Id::random_v4();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.bytes[6] >> 4, 4);
  EXPECT_EQ(a.bytes[8] & 0xC0, 0x80);
  std::string text = id_text(a);
  ASSERT_EQ(text.size(), 32u);
  for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << text;
  EXPECT_EQ(Id::parse(text), a);
}

TEST(Id, ParsesEveryStandardForm) {
  const std::string want = "67e5504410b1426f9247bb680e5fe0c8";
  const char* accepted[] = {
      "67e5504410b1426f9247bb680e5fe0c8",
      "67E5504410B1426F9247BB680E5FE0C8",
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8",
  };
  for (const char* text : accepted) {
    auto id = Id::parse(text);
    ASSERT_TRUE(id) << text;
    EXPECT_EQ(id_text(*id), want) << text;
  }
}

TEST(Id, RefusesTextsThatAreNoId) {
  const char* refused[] = {
      "", "67e5504410b1426f9247bb680e5fe0c", "67e5504410b1426f9247bb680e5fe0c8a",
      "67e55044-10b1-426f-9247bb68-0e5fe0c8", "g7e5504410b1426f9247bb680e5fe0c8",
      "{67e5504410b1426f9247bb680e5fe0c8}", " 67e5504410b1426f9247bb680e5fe0c8",
      "67e55044_10b1_426f_9247_bb680e5fe0c8",
  };
  for (const char* text : refused) EXPECT_FALSE(Id::parse(text)) << text;
}

}  // namespace
}  // namespace qm
