#include "core/pictures/decode_picture_rgba.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pictures/png_dimensions.h"
#include "core/pictures/testing/png_fixture.h"

namespace qm {
namespace {

using testing::PngChunk;
using testing::PngFixture;
using testing::write_png_fixture;

// One row of pixels.
PngFixture row_of(std::uint32_t width, int colour_type, int bit_depth, Bytes packed) {
  PngFixture fixture;
  fixture.width = width;
  fixture.colour_type = colour_type;
  fixture.bit_depth = bit_depth;
  fixture.packed_rows = std::move(packed);
  return fixture;
}

PngFixture with_palette(PngFixture fixture, Bytes palette, Bytes alpha) {
  fixture.palette = std::move(palette);
  fixture.palette_alpha = std::move(alpha);
  return fixture;
}

PngFixture with_transparent_grey(PngFixture fixture, std::uint16_t grey) {
  fixture.transparent_grey = grey;
  return fixture;
}

PngFixture square(std::uint32_t side, int colour_type, int bit_depth, Bytes packed) {
  PngFixture fixture = row_of(side, colour_type, bit_depth, std::move(packed));
  fixture.height = side;
  return fixture;
}

struct FormatCase {
  std::string name;
  PngFixture fixture;
  Bytes expected_rgba;
};

TEST(DecodePictureRgba, EveryLayoutBecomesStraightRgba) {
  const std::vector<FormatCase> table = {
      {"palette of 2 bits with tRNS",
       with_palette(row_of(3, 3, 2, {0b00'01'10'00}), {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128}),
       {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}},
      {"grey of 1 bit",
       row_of(3, 0, 1, {0b101'00000}),
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey of 4 bits",
       row_of(2, 0, 4, {0x1f}),
       {17, 17, 17, 255, 255, 255, 255, 255}},
      {"grey with a transparent value",
       with_transparent_grey(row_of(2, 0, 8, {7, 8}), 7),
       {7, 7, 7, 0, 8, 8, 8, 255}},
      {"grey with alpha", row_of(2, 4, 8, {9, 100, 200, 255}),
       {9, 9, 9, 100, 200, 200, 200, 255}},
      {"RGB", row_of(2, 2, 8, {1, 2, 3, 4, 5, 6}),
       {1, 2, 3, 255, 4, 5, 6, 255}},
      {"RGBA", row_of(1, 6, 8, {1, 2, 3, 4}), {1, 2, 3, 4}},
      {"RGBA of 16 bits keeps the high bytes",
       row_of(1, 6, 16, {0x12, 0xff, 0x34, 0x00, 0x56, 0x80, 0x78, 0x7f}),
       {0x12, 0x34, 0x56, 0x78}},
      {"grey of 16 bits keeps the high byte",
       row_of(1, 0, 16, {0xab, 0xcd}),
       {0xab, 0xab, 0xab, 255}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    auto picture = decode_picture_rgba(write_png_fixture(row.fixture));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, row.fixture.width);
    EXPECT_EQ(picture->height, row.fixture.height);
    EXPECT_EQ(picture->rgba, row.expected_rgba);
  }
}

TEST(DecodePictureRgba, InterlacedPictureDecodesToTheSamePixels) {
  PngFixture fixture = square(9, 2, 8, {});
  for (int i = 0; i < 9 * 9 * 3; ++i) fixture.packed_rows.push_back(static_cast<std::uint8_t>(i * 7));
  auto plain = decode_picture_rgba(write_png_fixture(fixture));
  fixture.interlaced = true;
  auto interlaced = decode_picture_rgba(write_png_fixture(fixture));
  ASSERT_TRUE(plain && interlaced);
  EXPECT_EQ(*plain, *interlaced);
  EXPECT_EQ(interlaced->rgba[4 * 80 + 0], static_cast<std::uint8_t>(240 * 7));
}

Bytes small_rgb_png() {
  PngFixture fixture = square(16, 2, 8, {});
  for (int i = 0; i < 16 * 16 * 3; ++i) fixture.packed_rows.push_back(static_cast<std::uint8_t>(i * 31 + i / 5));
  return write_png_fixture(fixture);
}

// The file cut just before its image data starts: signature and IHDR only.
Bytes cut_after_header(Bytes png) {
  png.resize(8 + 25);
  return png;
}

TEST(DecodePictureRgba, BrokenFilesGiveNothing) {
  const Bytes good = small_rgb_png();
  Bytes cut_in_image_data(good.begin(), good.end() - 30);
  Bytes bad_crc = good;
  bad_crc[8 + 8 + 13] ^= 0xff;  // the IHDR's CRC
  Bytes flipped_image_data = good;
  flipped_image_data[8 + 25 + 8 + 2] ^= 0x55;  // inside the zlib stream
  const std::vector<std::pair<std::string, Bytes>> table = {
      {"no bytes", {}},
      {"not a PNG", to_bytes("GIF89a not a png at all")},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"cut after the header", cut_after_header(good)},
      {"cut inside the image data", cut_in_image_data},
      {"header CRC wrong", bad_crc},
      {"damaged image data", flipped_image_data},
      {"zero width", testing::png_from_chunks({{"IHDR", testing::ihdr_data(0, 5, 8, 6)}, {"IEND", {}}})},
      {"unknown colour type", testing::png_from_chunks({{"IHDR", testing::ihdr_data(1, 1, 8, 5)}, {"IEND", {}}})},
      {"palette picture without a palette",
       testing::png_from_chunks({{"IHDR", testing::ihdr_data(1, 1, 8, 3)}, {"IDAT", {0x78, 0x9c, 0x63, 0x60, 0, 0, 0, 2, 0, 1}}, {"IEND", {}}})},
  };
  for (const auto& [name, bytes] : table) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(decode_picture_rgba(bytes).has_value());
  }
}

// A 1-bit grey picture compresses to a few kilobytes whatever its size.
Bytes blank_grey_png(std::uint32_t width, std::uint32_t height) {
  PngFixture fixture = row_of(width, 0, 1, {});
  fixture.height = height;
  fixture.packed_rows.assign(std::size_t{(width + 7) / 8} * height, 0);
  return write_png_fixture(fixture);
}

TEST(DecodePictureRgba, PixelLimitAdmits8000By8000AndRefusesOneColumnMore) {
  auto largest = decode_picture_rgba(blank_grey_png(8000, 8000));
  ASSERT_TRUE(largest.has_value());
  EXPECT_EQ(largest->rgba.size(), std::size_t{8000} * 8000 * 4);
  EXPECT_EQ(largest->rgba.back(), 255);
  largest.reset();

  const Bytes too_large = blank_grey_png(8001, 8000);
  EXPECT_FALSE(decode_picture_rgba(too_large).has_value());
  EXPECT_EQ(png_dimensions(too_large), (PictureSize{8001, 8000}));
}

// A header claiming the largest sides PNG allows, with a few bytes of image data: refused from
// the header alone (an attempt to take 2^64 bytes would end the test under the sanitizers).
TEST(DecodePictureRgba, OversizedHeaderIsRefusedBeforeAnyPixelMemory) {
  const Bytes huge = testing::png_from_chunks(
      {{"IHDR", testing::ihdr_data(0x7fffffff, 0x7fffffff, 8, 6)}, {"IDAT", {0x78, 0x9c, 0x03, 0x00}}, {"IEND", {}}});
  EXPECT_FALSE(decode_picture_rgba(huge).has_value());
  EXPECT_FALSE(decode_picture_rgba(testing::png_from_chunks({{"IHDR", testing::ihdr_data(64'000'001, 1, 8, 6)}})).has_value());
}

// The growth of the process's peak resident memory while `work` runs, in kB: the kernel's
// high-water mark is reset to the current use first, so earlier tests' peaks do not hide it.
template <typename Work>
long peak_memory_growth_kb(Work work) {
  auto status_kb = [](std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with(field)) return std::stol(line.substr(field.size()));
    return -1L;
  };
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = status_kb("VmRSS:");
  work();
  return status_kb("VmHWM:") - before;
}

// 65 bytes: an 8000 x 8000 RGBA header, 8 bytes of image data and the end. Whole, its pixels
// would take 256 MB, which used to be taken and cleared before the first row failed to arrive.
TEST(DecodePictureRgba, ShortFileDeclaring8000By8000TakesNoPixelMemory) {
  const Bytes header_only = testing::png_from_chunks({{"IHDR", testing::ihdr_data(8000, 8000, 8, 6)},
                                                      {"IDAT", {0x78, 0x9c, 0x63, 0x60, 0x18, 0x05, 0xa3, 0x60}},
                                                      {"IEND", {}}});
  ASSERT_EQ(header_only.size(), 65u);
  EXPECT_EQ(png_dimensions(header_only), (PictureSize{8000, 8000}));
  const long growth = peak_memory_growth_kb([&] { EXPECT_FALSE(decode_picture_rgba(header_only).has_value()); });
  ASSERT_GE(growth, 0) << "no memory figures in /proc/self/status";
  EXPECT_LT(growth, 16 * 1024) << "the decoder took memory for pixels that cannot arrive";
}

// The check before the pixel memory counts what deflate can give at most: a picture that
// compresses about as well as deflate allows still decodes whole, interlaced or not.
TEST(DecodePictureRgba, PictureCompressedAtDeflatesLimitStillDecodes) {
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    PngFixture fixture = row_of(4000, 0, 1, {});
    fixture.height = 4000;
    fixture.interlaced = interlaced;
    fixture.packed_rows.assign(std::size_t{4000 / 8} * 4000, 0);
    const Bytes png = write_png_fixture(fixture);
    const auto picture = decode_picture_rgba(png);
    ASSERT_TRUE(picture.has_value()) << png.size() << " bytes";
    EXPECT_EQ(picture->rgba.size(), std::size_t{4000} * 4000 * 4);
  }
}

}  // namespace
}  // namespace qm
