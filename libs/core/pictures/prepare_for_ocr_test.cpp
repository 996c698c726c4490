#include "core/pictures/prepare_for_ocr.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"

namespace qm {
namespace {

Bytes solid_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> pixel) {
  Bytes rgba;
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) rgba.insert(rgba.end(), pixel.begin(), pixel.end());
  return *encode_png(width, height, rgba);
}

struct FitCase {
  std::string name;
  std::uint32_t width, height, max_side;
  std::uint32_t expected_width, expected_height;
};

TEST(PrepareForOcr, FitsIntoTheSquareKeepingProportions) {
  const std::vector<FitCase> table = {
      {"wide picture", 400, 100, 100, 100, 25},
      {"a side never drops below 1", 1000, 1, 100, 100, 1},
      {"tall picture", 30, 301, 100, 10, 100},
      {"a smaller picture keeps its size", 50, 50, 100, 50, 50},
      {"exactly the side", 100, 100, 100, 100, 100},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    auto png = prepare_for_ocr(solid_png(row.width, row.height, {10, 20, 30, 255}), row.max_side);
    ASSERT_TRUE(png.has_value());
    auto picture = decode_picture_rgba(*png);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, row.expected_width);
    EXPECT_EQ(picture->height, row.expected_height);
    EXPECT_EQ(Bytes(picture->rgba.begin(), picture->rgba.begin() + 4), (Bytes{10, 20, 30, 255}));
  }
}

TEST(PrepareForOcr, LaysThePictureOnWhite) {
  const Bytes rgba = {0, 0, 0, 0, 0, 0, 0, 128, 200, 100, 0, 255, 50, 60, 70, 1};
  auto png = prepare_for_ocr(*encode_png(2, 2, rgba), 10);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(decode_picture_rgba(*png)->rgba,
            (Bytes{255, 255, 255, 255, 127, 127, 127, 255, 200, 100, 0, 255, 254, 254, 254, 255}));
}

TEST(PrepareForOcr, RefusesUnreadablePicturesAndAZeroSide) {
  EXPECT_FALSE(prepare_for_ocr(to_bytes("not a picture"), 100).has_value());
  EXPECT_FALSE(prepare_for_ocr(solid_png(2, 2, {0, 0, 0, 255}), 0).has_value());
}

}  // namespace
}  // namespace qm
