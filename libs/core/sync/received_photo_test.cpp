#include "core/sync/received_photo.h"

#include <sys/xattr.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/placeholders/testing/zone_scope.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// 2024-05-01 14:30:05 UTC.
constexpr TimeMs kMayFirst = 1'714'573'805'000;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SavePhoto, NamesThePhotoByItsLocalMinuteAndNumbersTheSecond) {
  testing::ZoneScope zone("UTC0");
  testing::TempDir dir;
  const Bytes png = {1, 2, 3};
  const Bytes jpeg = {4, 5};
  struct Case {
    std::optional<ByteView> jpeg;
    bool english;
    std::string name, bytes;
  } cases[] = {
      {std::nullopt, true, "Photo 2024-05-01 14-30.png", "\x01\x02\x03"},
      {std::nullopt, true, "Photo 2024-05-01 14-30 (2).png", "\x01\x02\x03"},
      {ByteView(jpeg), true, "Photo 2024-05-01 14-30.jpg", "\x04\x05"},
      {ByteView(jpeg), false, "Foto 2024-05-01 14-30.jpg", "\x04\x05"},
  };
  for (const auto& c : cases) {
    auto saved = save_photo(dir.path(), c.jpeg, png, c.english, kMayFirst);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(saved->filename().string(), c.name);
    EXPECT_EQ(contents(*saved), c.bytes);
  }
}

TEST(SavePhoto, TheLocalOffsetMovesTheName) {
  testing::ZoneScope zone("XYZ-2");  // two hours east of UTC
  testing::TempDir dir;
  auto saved = save_photo(dir.path(), std::nullopt, Bytes{1}, true, kMayFirst);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->filename().string(), "Photo 2024-05-01 16-30.png");
}

TEST(SavePhoto, AFileOfTheSameNameIsNeverTruncated) {
  testing::ZoneScope zone("UTC0");
  testing::TempDir dir;
  std::ofstream(dir.path() / "Photo 2024-05-01 14-30.png") << "the user's own";
  auto saved = save_photo(dir.path(), std::nullopt, Bytes{9}, true, kMayFirst);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->filename().string(), "Photo 2024-05-01 14-30 (2).png");
  EXPECT_EQ(contents(dir.path() / "Photo 2024-05-01 14-30.png"), "the user's own");
}

TEST(SavePhoto, AMissingFolderIsTheErrorReturned) {
  testing::TempDir dir;
  auto saved = save_photo(dir.path() / "gone", std::nullopt, Bytes{1}, true, kMayFirst);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), std::errc::no_such_file_or_directory);
}

TEST(ZoneMark, MarksTheFileOrLogsWhyNot) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "a.txt";
  std::ofstream(file) << "x";
  testing::LogCapture log;
  mark_zone_identifier(file);
  char mark[64] = {};
  const ssize_t n = ::getxattr(file.c_str(), "user.Zone.Identifier", mark, sizeof mark);
  if (n < 0 && errno == ENOTSUP) GTEST_SKIP() << "the temporary folder's file system has no user attributes";
  ASSERT_EQ(n, 26);
  EXPECT_EQ(std::string(mark, 26), "[ZoneTransfer]\r\nZoneId=3\r\n");
  EXPECT_FALSE(fs::exists(dir.path() / "a.txt:Zone.Identifier"));
  EXPECT_EQ(contents(file), "x");
  mark_zone_identifier(dir.path() / "missing.txt");
  EXPECT_TRUE(log.contains("sync: a received file could not be marked: No such file or directory"));
}

// A JPEG's start: SOI, an APP0 segment, then a frame header of the given marker and size.
Bytes jpeg_with_frame(std::uint8_t marker, std::uint16_t width, std::uint16_t height) {
  Bytes out = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xFF, marker, 0x00, 0x0B, 0x08};
  out.insert(out.end(), {static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                         static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 0x01, 0x01, 0x11,
                         0x00});
  return out;
}

TEST(JpegDimensions, ReadsTheFirstFrameHeaderOnly) {
  const Bytes no_frame = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x00, 0xFF, 0xD9};
  Bytes cut = jpeg_with_frame(0xC0, 640, 480);
  cut.resize(cut.size() - 6);
  Bytes bad_length = jpeg_with_frame(0xC0, 640, 480);
  bad_length[5] = 0xF0;
  struct Case {
    std::string what;
    Bytes bytes;
    std::optional<PictureSize> size;
  } cases[] = {
      {"baseline", jpeg_with_frame(0xC0, 640, 480), PictureSize{640, 480}},
      {"progressive", jpeg_with_frame(0xC2, 3, 65535), PictureSize{3, 65535}},
      {"the largest a header can claim", jpeg_with_frame(0xC1, 65535, 65535), PictureSize{65535, 65535}},
      {"a Huffman table is no frame", jpeg_with_frame(0xC4, 640, 480), std::nullopt},
      {"no pixels", jpeg_with_frame(0xC0, 0, 480), std::nullopt},
      {"no frame before the scan", no_frame, std::nullopt},
      {"cut inside the frame header", cut, std::nullopt},
      {"a segment longer than the file", bad_length, std::nullopt},
      {"a PNG", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, std::nullopt},
      {"nothing", Bytes{}, std::nullopt},
      {"only its start", Bytes{0xFF, 0xD8}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(jpeg_dimensions(c.bytes), c.size) << c.what;
}

}  // namespace
}  // namespace qm
