#include "core/pictures/scale_rgba.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

struct ScaleCase {
  std::string name;
  std::uint32_t width, height;
  Bytes rgba;
  std::uint32_t target_width, target_height;
  Bytes expected;
};

// Opaque grey pixels of the given values.
Bytes grey(std::initializer_list<std::uint8_t> values) {
  Bytes out;
  for (std::uint8_t v : values) out.insert(out.end(), {v, v, v, 255});
  return out;
}

TEST(ScaleRgba, AlphaWeightedAreaAverages) {
  const std::vector<ScaleCase> table = {
      {"a transparent pixel adds half the alpha and no colour", 2, 1, {255, 0, 0, 255, 0, 255, 0, 0}, 1, 1,
       {255, 0, 0, 128}},
      {"colours weighted by alpha, halves rounded up", 2, 1, {255, 0, 0, 255, 0, 0, 255, 85}, 1, 1,
       {191, 0, 64, 170}},
      {"alpha halves round up", 2, 1, {0, 0, 0, 1, 0, 0, 0, 2}, 1, 1, {0, 0, 0, 2}},
      {"all transparent gives transparent black", 2, 2, {9, 9, 9, 0, 80, 80, 80, 0, 1, 2, 3, 0, 4, 5, 6, 0}, 1, 1,
       {0, 0, 0, 0}},
      // 3 to 2 takes rows and columns {0} and {1, 2}.
      {"3x3 to 2x2", 3, 3, grey({10, 20, 31, 40, 50, 60, 70, 80, 91}), 2, 2,
       grey({10, 26, 55, 70})},
      {"same size is a copy", 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"an empty range takes the first row", 1, 2, grey({10, 20}), 1, 3, grey({10, 10, 20})},
      {"a missing last row is skipped", 1, 3, grey({10, 20}), 1, 1, grey({15})},
      {"rows past the end give transparent black", 1, 4, grey({10}), 1, 2, Bytes{10, 10, 10, 255, 0, 0, 0, 0}},
      {"no source pixels", 0, 0, {}, 2, 1, Bytes(8, 0)},
      {"a zero target gives nothing", 2, 2, grey({1, 2, 3, 4}), 0, 1, {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(scale_rgba(row.rgba, row.width, row.height, row.target_width, row.target_height), row.expected);
  }
}

// 10 x 10 to 3 x 3: spans of 3, 3 and 4 pixels.
TEST(ScaleRgba, UnevenSpansCoverTheWholeSource) {
  Bytes source;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) source.insert(source.end(), {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 0, 255});
  const Bytes out = scale_rgba(source, 10, 10, 3, 3);
  ASSERT_EQ(out.size(), 36u);
  // Columns 0-2 average 10, 3-5 average 40, 6-9 average 75; rows likewise.
  const std::vector<std::uint8_t> centres = {10, 40, 75};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(out[(y * 3 + x) * 4 + 0], centres[x]);
      EXPECT_EQ(out[(y * 3 + x) * 4 + 1], centres[y]);
      EXPECT_EQ(out[(y * 3 + x) * 4 + 3], 255);
    }
}

}  // namespace
}  // namespace qm
