#include "core/pictures/fitted_preview.h"

#include <gtest/gtest.h>

#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"

namespace qm {
namespace {

Bytes png_of(std::uint32_t width, std::uint32_t height) {
  Bytes rgba(static_cast<std::size_t>(width) * height * 4, 0x80);
  return *encode_png(width, height, rgba);
}

TEST(FittedPreview, ShrinksIntoTheBoxKeepingTheAspectAndNeverEnlarges) {
  const struct {
    std::uint32_t width, height, want_width, want_height;
  } rows[] = {
      {1920, 1080, 192, 108},
      {100, 50, 100, 50},
      {1000, 100, 192, 19},
      {108, 1080, 11, 108},
      {1, 1, 1, 1},
  };
  for (const auto& row : rows) {
    auto preview = encode_fitted_preview(png_of(row.width, row.height), 192, 108);
    ASSERT_TRUE(preview) << row.width << "x" << row.height;
    auto decoded = decode_picture_rgba(*preview);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, row.want_width) << row.width << "x" << row.height;
    EXPECT_EQ(decoded->height, row.want_height) << row.width << "x" << row.height;
  }
}

TEST(FittedPreview, NothingForBytesThatAreNoPictureOrAnEmptyBox) {
  EXPECT_FALSE(encode_fitted_preview(Bytes{1, 2, 3}, 192, 108));
  EXPECT_FALSE(encode_fitted_preview(Bytes{}, 192, 108));
  EXPECT_FALSE(encode_fitted_preview(png_of(4, 4), 0, 108));
}

}  // namespace
}  // namespace qm
