#include "platform/icons/file_thumbnailer.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/picture_file_thumbnail.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_icons.h"
#include "os/simulated/simulated_system_shell.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using spdlog::level::debug;

// The desktop's picture thumbnails: PNG files keep their alpha; for other pictures the handler
// hands over a bitmap without one, as the system's handlers do for JPEG files.
std::optional<os::ShellThumbnail> thumbnail_of(const std::filesystem::path& file, std::uint32_t w, std::uint32_t h) {
  auto picture = picture_file_thumbnail(file, w, h);
  if (!picture) return std::nullopt;
  const bool keeps_alpha = file.extension() == ".png";
  os::ShellThumbnail thumbnail{picture->width, picture->height, {}};
  for (std::size_t i = 0; i < picture->rgba.size(); i += 4)
    thumbnail.bgra.insert(thumbnail.bgra.end(), {picture->rgba[i + 2], picture->rgba[i + 1], picture->rgba[i],
                                                 keeps_alpha ? picture->rgba[i + 3] : std::uint8_t{0}});
  return thumbnail;
}

class FileThumbnailerTest : public ::testing::Test {
 protected:
  FileThumbnailerTest() { desktop_.shell().set_thumbnail_handler(thumbnail_of); }
  std::string file(const char* name, const Bytes& bytes) {
    EXPECT_TRUE(write_file_atomic(env_.local_app_data() / name, bytes));
    return (env_.local_app_data() / name).string();
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  testing::LogCapture log_;
  FileThumbnailer thumbnailer_{desktop_.shell(), desktop_.icons(), desktop_.com()};
};

TEST_F(FileThumbnailerTest, PicturesGiveAThumbnailWithinTheBox) {
  Bytes half_clear(400u * 300u * 4, 90);
  for (std::size_t y = 0; y < 300; ++y)
    for (std::size_t x = 0; x < 200; ++x) half_clear[(y * 400 + x) * 4 + 3] = 0;  // the left half clear
  const struct {
    std::string what;
    std::string path;
    std::uint32_t width, height;
    std::uint8_t alpha;
  } cases[] = {
      {"a PNG with alpha", file("half.png", *encode_png(400, 300, half_clear)), 144, 108, 0},
      {"a picture without alpha", file("grey.pic", *encode_png(50, 40, Bytes(50u * 40u * 4, 0))), 50, 40, 255},
  };
  for (const auto& c : cases) {
    auto png = thumbnailer_.file_thumbnail_png(c.path, 192, 108);
    ASSERT_TRUE(png) << c.what;
    auto picture = decode_picture_rgba(*png);
    ASSERT_TRUE(picture) << c.what;
    EXPECT_EQ(picture->width, c.width) << c.what;
    EXPECT_EQ(picture->height, c.height) << c.what;
    EXPECT_EQ(picture->rgba[3], c.alpha) << c.what;
  }
  EXPECT_EQ(desktop_.icons().live_bitmaps(), 0u);
  EXPECT_EQ(desktop_.icons().live_dcs(), 0u);
  EXPECT_EQ(desktop_.shell().open_shell_items(), 0u);
}

TEST_F(FileThumbnailerTest, WhatGivesNoThumbnail) {
  const std::string text = file("notes.txt", Bytes{'h', 'i'});
  const std::string picture = file("big.png", *encode_png(1000, 1000, Bytes(1000u * 1000u * 4, 7)));
  EXPECT_FALSE(thumbnailer_.file_thumbnail_png("   ", 192, 108));
  EXPECT_FALSE(thumbnailer_.file_thumbnail_png(picture, 0, 108));
  EXPECT_FALSE(thumbnailer_.file_thumbnail_png(picture, 192, 0));
  EXPECT_FALSE(log_.contains("thumbnail"));

  const std::string missing = (env_.local_app_data() / "missing.png").string();
  EXPECT_FALSE(thumbnailer_.file_thumbnail_png(missing, 192, 108));
  EXPECT_TRUE(log_.contains("the shell cannot parse " + missing + ": "));
  EXPECT_FALSE(thumbnailer_.file_thumbnail_png(text, 192, 108));
  EXPECT_TRUE(log_.contains("no thumbnail for " + text + ": "));
  EXPECT_FALSE(thumbnailer_.file_thumbnail_png(env_.local_app_data().string(), 192, 108));
  EXPECT_TRUE(log_.contains("no thumbnail for " + env_.local_app_data().string() + ": "));
  // A box over 256 pixels gives a bitmap too large to be read.
  EXPECT_FALSE(thumbnailer_.file_thumbnail_png(picture, 300, 300));
  EXPECT_TRUE(log_.has(debug, "thumbnail of " + picture + " is unusable: unexpected icon size 300x300"));
  EXPECT_EQ(desktop_.icons().live_bitmaps(), 0u);
  EXPECT_EQ(desktop_.shell().open_shell_items(), 0u);
}

}  // namespace
}  // namespace qm::platform
