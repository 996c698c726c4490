#include "core/pictures/picture_file_thumbnail.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "base/atomic_file.h"
#include "core/pictures/decode_jpeg_rgba.h"
#include "core/pictures/encode_png.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

// A JPEG of one colour, written by the library the decoder reads with.
Bytes solid_jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t red) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t{width} * 3);
  for (std::uint32_t x = 0; x < width; ++x) row[x * 3] = red;
  while (info.next_scanline < height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

TEST(FitInBox, KeepsTheAspectAndNeverEnlarges) {
  const struct {
    std::uint32_t w, h, bw, bh;
    PictureSize fitted;
  } cases[] = {
      {1920, 1080, 192, 108, {192, 108}}, {100, 50, 192, 108, {100, 50}}, {1000, 1000, 192, 108, {108, 108}},
      {4000, 10, 192, 108, {192, 1}},     {10, 4000, 192, 108, {1, 108}}, {192, 108, 192, 108, {192, 108}},
      {300, 100, 192, 108, {192, 64}},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_in_box(c.w, c.h, c.bw, c.bh), c.fitted) << c.w << "x" << c.h;
}

TEST(PictureFileThumbnail, PngAndJpegFilesFitTheBox) {
  testing::TempDir dir;
  const auto write = [&](const char* name, const Bytes& bytes) {
    EXPECT_TRUE(write_file_atomic(dir.path() / name, bytes));
    return dir.path() / name;
  };
  const auto big_png = write("big.png", *encode_png(1920, 1080, Bytes(1920u * 1080u * 4, 200)));
  const auto small_png = write("small.PNG", *encode_png(100, 50, Bytes(100u * 50u * 4, 100)));
  const auto photo = write("photo.jpg", solid_jpeg(640, 480, 250));
  const auto text = write("notes.txt", Bytes{'h', 'i'});
  Bytes cut = solid_jpeg(64, 64, 1);
  cut.resize(cut.size() / 3);
  const auto broken = write("broken.jpg", cut);

  const struct {
    std::filesystem::path file;
    std::uint32_t box_w, box_h;
    std::optional<PictureSize> size;
  } cases[] = {
      {big_png, 192, 108, PictureSize{192, 108}}, {small_png, 192, 108, PictureSize{100, 50}},
      {photo, 192, 108, PictureSize{144, 108}},   {text, 192, 108, std::nullopt},
      {broken, 192, 108, std::nullopt},           {dir.path() / "missing.png", 192, 108, std::nullopt},
      {dir.path(), 192, 108, std::nullopt},       {big_png, 0, 108, std::nullopt},
  };
  for (const auto& c : cases) {
    auto thumbnail = picture_file_thumbnail(c.file, c.box_w, c.box_h);
    ASSERT_EQ(thumbnail.has_value(), c.size.has_value()) << c.file;
    if (!thumbnail) continue;
    EXPECT_EQ((PictureSize{thumbnail->width, thumbnail->height}), *c.size) << c.file;
    EXPECT_EQ(thumbnail->rgba.size(), std::size_t{thumbnail->width} * thumbnail->height * 4);
  }
  auto jpeg = picture_file_thumbnail(photo, 640, 480);
  ASSERT_TRUE(jpeg);
  EXPECT_NEAR(jpeg->rgba[0], 250, 3);
  EXPECT_EQ(jpeg->rgba[3], 255);
  EXPECT_FALSE(decode_jpeg_rgba(Bytes{0xFF, 0xD8, 0xFF, 0xE0}));
}

}  // namespace
}  // namespace qm
