#include "core/pictures/square_icon.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

std::uint32_t alpha(std::uint32_t pixel) { return pixel >> 24; }

TEST(SquareIcon, SizesAndCoverage) {
  EXPECT_TRUE(draw_square_icon(0, 0, 0).empty());
  auto one = draw_square_icon(1, 0x000000, 0xFFFFFF);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(alpha(one[0]), 128u);
  auto icon = draw_square_icon(32, 0x0000FF, 0xFF0000);
  ASSERT_EQ(icon.size(), 32u * 32u);
  EXPECT_EQ(icon[0], 0u);                // the corner is outside the mark
  EXPECT_EQ(icon[32 * 31 + 31], 0u);
  EXPECT_EQ(alpha(icon[32 * 20 + 16]), 255u);  // the middle of the board is covered
  // The clip stands apart from the board: a transparent gap lies between them.
  bool gap = false;
  for (int y = 4; y < 12; ++y) gap = gap || icon[32 * y + 16] == 0;
  EXPECT_TRUE(gap);
}

TEST(SquareIcon, GradientRunsFromTheFirstColourToTheSecond) {
  auto icon = draw_square_icon(64, 0x0000FF, 0xFF0000);  // red at the top left, blue at the bottom right
  auto red = [](std::uint32_t p) { return p & 0xFF; };
  auto blue = [](std::uint32_t p) { return (p >> 16) & 0xFF; };
  std::uint32_t top = 0, bottom = 0;
  for (int x = 0; x < 64 && !top; ++x) top = icon[64 * 14 + x];
  for (int x = 63; x >= 0 && !bottom; --x) bottom = icon[64 * 54 + x];
  ASSERT_NE(top, 0u);
  ASSERT_NE(bottom, 0u);
  EXPECT_GT(red(top), red(bottom));
  EXPECT_LT(blue(top), blue(bottom));
  EXPECT_EQ((top >> 8) & 0xFF, 0u);  // no green in either colour
}

}  // namespace
}  // namespace qm
