#include "core/pictures/encode_png.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/testing/png_fixture.h"

namespace qm {
namespace {

// Noise, gradients and flat areas, so that every filter type wins some row.
Bytes mixed_pixels(std::uint32_t width, std::uint32_t height, std::size_t channels) {
  std::mt19937 random(width * 131 + height);
  Bytes out;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::size_t c = 0; c < channels; ++c) {
        switch (y % 4) {
          case 0: out.push_back(static_cast<std::uint8_t>(random())); break;
          case 1: out.push_back(static_cast<std::uint8_t>(x * 3 + c)); break;
          case 2: out.push_back(static_cast<std::uint8_t>(y * 5 + x * 2)); break;
          default: out.push_back(200); break;
        }
      }
  return out;
}

TEST(EncodePng, RefusesZeroSidesAndWrongByteCounts) {
  const Bytes four(4, 0);
  EXPECT_FALSE(encode_png(0, 1, four).has_value());
  EXPECT_FALSE(encode_png(1, 0, four).has_value());
  EXPECT_FALSE(encode_png(2, 2, Bytes(15, 0)).has_value());
  EXPECT_FALSE(encode_png(2, 2, Bytes(17, 0)).has_value());
  EXPECT_FALSE(encode_png(1, 1, {}).has_value());
  EXPECT_FALSE(encode_grey_png(2, 2, Bytes(3, 0)).has_value());
  EXPECT_TRUE(encode_png(2, 2, Bytes(16, 0)).has_value());
}

TEST(EncodePng, DecodesBackToExactlyThePixels) {
  for (auto [width, height] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {7, 5}, {64, 3}, {3, 64}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const Bytes rgba = mixed_pixels(width, height, 4);
    auto png = encode_png(width, height, rgba);
    ASSERT_TRUE(png.has_value());
    auto back = decode_picture_rgba(*png);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, (DecodedPicture{width, height, rgba}));
    // Rows made one at a time give the same file.
    auto by_rows = encode_png_rows(width, height, [&](std::uint32_t y, std::span<std::uint8_t> row) {
      std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * width * 4), row.size(), row.begin());
    });
    EXPECT_EQ(by_rows, png);
  }
  EXPECT_FALSE(encode_png_rows(0, 3, [](std::uint32_t, std::span<std::uint8_t>) {}));
}

TEST(EncodePng, GreyPixelsDecodeAsOpaqueGrey) {
  auto png = encode_grey_png(3, 1, Bytes{0, 128, 255});
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(testing::png_chunks(*png).front().data, testing::ihdr_data(3, 1, 8, 0));
  EXPECT_EQ(decode_picture_rgba(*png)->rgba, (Bytes{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
}

TEST(EncodePng, WritesHeaderImageDataAndEndOnly) {
  auto png = encode_png(40, 30, mixed_pixels(40, 30, 4));
  ASSERT_TRUE(png.has_value());
  std::vector<std::string> types;
  for (const auto& chunk : testing::png_chunks(*png)) types.push_back(chunk.type);
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  for (std::size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT");
  EXPECT_EQ(testing::png_chunks(*png).front().data, testing::ihdr_data(40, 30, 8, 6));
  // The zlib header's level field says "default" (level 6).
  const Bytes first_data = testing::png_chunks(*png)[1].data;
  EXPECT_EQ(first_data[1] >> 6, 2);
}

// The filtered bytes of one row under one filter type, as the PNG standard defines them.
Bytes filter_row(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t size, std::size_t bpp) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
    int predictor = 0;
    switch (type) {
      case 1: predictor = a; break;
      case 2: predictor = b; break;
      case 3: predictor = (a + b) / 2; break;
      default: {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
    }
    out[i] = static_cast<std::uint8_t>(row[i] - predictor);
  }
  return out;
}

long signed_sum(const Bytes& bytes) {
  long sum = 0;
  for (std::uint8_t v : bytes) sum += v < 128 ? v : 256 - v;
  return sum;
}

TEST(EncodePng, EachRowCarriesTheFilterWithTheSmallestSignedSum) {
  for (std::size_t channels : {std::size_t{4}, std::size_t{1}}) {
    SCOPED_TRACE(channels);
    const std::uint32_t width = 33, height = 24;
    const Bytes pixels = mixed_pixels(width, height, channels);
    auto png = channels == 4 ? encode_png(width, height, pixels) : encode_grey_png(width, height, pixels);
    ASSERT_TRUE(png.has_value());
    const Bytes data = testing::inflated_image_data(*png);
    const std::size_t row_bytes = width * channels;
    ASSERT_EQ(data.size(), (row_bytes + 1) * height);
    const Bytes zeros(row_bytes, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* row = pixels.data() + row_bytes * y;
      const std::uint8_t* above = y == 0 ? zeros.data() : row - row_bytes;
      const int chosen = data[(row_bytes + 1) * y];
      ASSERT_TRUE(chosen >= 1 && chosen <= 4) << "row " << y << " has filter " << chosen;
      const long chosen_sum = signed_sum(filter_row(chosen, row, above, row_bytes, channels));
      for (int other = 1; other <= 4; ++other)
        EXPECT_LE(chosen_sum, signed_sum(filter_row(other, row, above, row_bytes, channels)))
            << "row " << y << ": filter " << chosen << " chosen over " << other;
    }
  }
}

}  // namespace
}  // namespace qm
