#include "core/pictures/exif_orientation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pictures/decode_jpeg_rgba.h"
#include "core/pictures/testing/jpeg_fixture.h"

namespace qm {
namespace {

// A picture whose pixels are letters, one row a text, for a readable turn.
DecodedPicture lettered(const std::vector<std::string>& rows) {
  DecodedPicture picture;
  picture.height = static_cast<std::uint32_t>(rows.size());
  picture.width = static_cast<std::uint32_t>(rows[0].size());
  for (const auto& row : rows) {
    for (char c : row) picture.rgba.insert(picture.rgba.end(), {static_cast<std::uint8_t>(c), 0, 0, 255});
  }
  return picture;
}

std::vector<std::string> letters(const DecodedPicture& picture) {
  std::vector<std::string> rows(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      rows[y] += static_cast<char>(picture.rgba[(std::size_t{y} * picture.width + x) * 4]);
    }
  }
  return rows;
}

TEST(OrientPicture, EachOrientationTurnsOrMirrorsThePictureUpright) {
  const auto picture = lettered({"abc", "def"});
  const std::vector<std::pair<std::uint16_t, std::vector<std::string>>> rows = {
      {1, {"abc", "def"}},       {2, {"cba", "fed"}},       {3, {"fed", "cba"}},
      {4, {"def", "abc"}},       {5, {"ad", "be", "cf"}},   {6, {"da", "eb", "fc"}},
      {7, {"fc", "eb", "da"}},   {8, {"cf", "be", "ad"}},   {0, {"abc", "def"}},
      {9, {"abc", "def"}},
  };
  for (const auto& [orientation, expected] : rows) {
    SCOPED_TRACE(orientation);
    EXPECT_EQ(letters(orient_picture(picture, orientation)), expected);
  }
}

TEST(ExifOrientation, ReadsTheFirstDirectoryInEitherByteOrderAndNothingOutsideTheBlock) {
  auto cut = testing::exif_with_orientation(6);
  cut.resize(cut.size() - 6);  // the entry no longer fits
  auto far = testing::exif_with_orientation(6);
  far[4] = far[5] = far[6] = far[7] = 0xFF;  // first directory at 4 GiB
  auto many = testing::exif_with_orientation(6);
  many[8] = many[9] = 0xFF;  // 65535 entries claimed, one present
  Bytes before_orientation = testing::exif_with_orientation(3);
  before_orientation[10] = 0x10;  // another tag first: not the orientation
  struct Row {
    std::string what;
    Bytes tiff;
    std::uint16_t expected;
  };
  const std::vector<Row> rows = {
      {"little-endian", testing::exif_with_orientation(6), 6},
      {"big-endian", testing::exif_with_orientation(8, true), 8},
      {"0 is taken as 1", testing::exif_with_orientation(0), 1},
      {"9 is taken as 1", testing::exif_with_orientation(9), 1},
      {"no block", {}, 1},
      {"not a TIFF structure", Bytes{'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, 1},
      {"an entry cut off", cut, 1},
      {"a directory past the end", far, 1},
      {"more entries claimed than there are", many, 6},
      {"no orientation entry", before_orientation, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(exif_orientation(row.tiff), row.expected);
  }
}

TEST(DecodeJpegWithExif, KeepsTheExifBlockAndRefusesWhatItMayNotDecode) {
  testing::JpegFixture fixture{16, 8, false, Bytes(16 * 8 * 3, 200), testing::exif_with_orientation(6)};
  const Bytes jpeg = testing::write_jpeg_fixture(fixture);
  auto decoded = decode_jpeg_with_exif(jpeg, 16384);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->exif, *fixture.exif);
  EXPECT_EQ(decoded->picture.width, 16u);
  EXPECT_EQ(decoded->picture.rgba.size(), 16u * 8 * 4);
  EXPECT_NEAR(decoded->picture.rgba[0], 200, 3);
  EXPECT_EQ(decoded->picture.rgba[3], 255);

  EXPECT_FALSE(decode_jpeg_with_exif(jpeg, 15)) << "a side over the limit";
  // A scan of noise, so that most of the file is scan and the cut falls inside it.
  testing::JpegFixture noisy{256, 256, false, Bytes(256 * 256 * 3), std::nullopt};
  for (std::size_t i = 0; i < noisy.pixels.size(); ++i) noisy.pixels[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  const Bytes whole = testing::write_jpeg_fixture(noisy);
  Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3));
  EXPECT_TRUE(decode_jpeg_with_exif(whole, 16384));
  EXPECT_FALSE(decode_jpeg_with_exif(cut, 16384)) << "a scan cut short";
  EXPECT_TRUE(decode_jpeg_rgba(cut)) << "thumbnails still show what there is";

  fixture.grey = true;
  fixture.exif.reset();
  fixture.pixels = Bytes(16 * 8, 90);
  auto grey = decode_jpeg_with_exif(testing::write_jpeg_fixture(fixture), 16384);
  ASSERT_TRUE(grey);
  EXPECT_TRUE(grey->exif.empty());
  EXPECT_NEAR(grey->picture.rgba[0], 90, 2);
  EXPECT_EQ(grey->picture.rgba[0], grey->picture.rgba[1]);
  EXPECT_EQ(grey->picture.rgba[0], grey->picture.rgba[2]);
  EXPECT_EQ(grey->picture.rgba[3], 255);
}

}  // namespace
}  // namespace qm
