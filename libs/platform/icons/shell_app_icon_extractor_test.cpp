#include "platform/icons/shell_app_icon_extractor.h"

#include <gtest/gtest.h>

#include "core/pictures/decode_picture_rgba.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_files.h"
#include "os/simulated/simulated_icons.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using spdlog::level::debug;

// An icon of one colour (blue, green, red) with the given alpha everywhere.
os::ProgramIcon solid_icon(std::uint32_t side, std::uint8_t alpha) {
  os::ProgramIcon icon;
  icon.width = icon.height = side;
  for (std::uint32_t i = 0; i < side * side; ++i) icon.bgra.insert(icon.bgra.end(), {10, 20, 30, alpha});
  return icon;
}

// A mask whose left half is black (opaque) and right half white (transparent).
void add_half_mask(os::ProgramIcon& icon, std::uint32_t width, std::uint32_t height) {
  icon.mask_size = os::BitmapSize{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t shade = x < width / 2 ? 0 : 255;
      icon.mask_bgra.insert(icon.mask_bgra.end(), {shade, shade, shade, 0});
    }
}

class ShellAppIconExtractorTest : public ::testing::Test {
 protected:
  void install(const std::string& path, std::optional<os::ProgramIcon> icon, TimeMs written = 1'700'000'000'000) {
    desktop_.files().set_program_file(path, os::ProgramFile{written, std::move(icon)});
  }
  std::optional<DecodedPicture> extract(const std::string& path) {
    auto png = extractor_.app_icon_png(path);
    if (!png) return std::nullopt;
    return decode_picture_rgba(*png);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  testing::LogCapture log_;
  ShellAppIconExtractor extractor_{desktop_.icons(), desktop_.com(), desktop_.files()};
};

TEST_F(ShellAppIconExtractorTest, IconsWithAndWithoutAlpha) {
  os::ProgramIcon masked = solid_icon(32, 0);
  add_half_mask(masked, 32, 32);
  os::ProgramIcon mismatched = solid_icon(32, 0);
  add_half_mask(mismatched, 16, 16);
  const struct {
    std::string what;
    os::ProgramIcon icon;
    std::uint8_t left_alpha, right_alpha;
    std::string logged;
  } cases[] = {
      {"alpha", solid_icon(48, 200), 200, 200, ""},
      {"no alpha, the mask's", masked, 255, 0, ""},
      {"no alpha, no mask", solid_icon(32, 0), 255, 255, "icon has no mask bitmap; treating the icon as opaque"},
      {"no alpha, a mask of another size", mismatched, 255, 255,
       "mask is 16x16, colour bitmap is 32x32; treating the icon as opaque"},
      {"the largest", solid_icon(256, 255), 255, 255, ""},
  };
  const std::size_t icons_before = desktop_.icons().live_icons();
  for (const auto& c : cases) {
    install("C:\\Apps\\tool.exe", c.icon);
    auto picture = extract("C:\\Apps\\tool.exe");
    ASSERT_TRUE(picture) << c.what;
    EXPECT_EQ(picture->width, c.icon.width) << c.what;
    EXPECT_EQ((Bytes{picture->rgba.begin(), picture->rgba.begin() + 3}), (Bytes{30, 20, 10})) << c.what;
    EXPECT_EQ(picture->rgba[3], c.left_alpha) << c.what;
    EXPECT_EQ(picture->rgba[(c.icon.width - 1) * 4 + 3], c.right_alpha) << c.what;
    if (!c.logged.empty()) {
      EXPECT_TRUE(log_.has(debug, c.logged)) << c.what;
    }
  }
  EXPECT_EQ(desktop_.icons().live_icons(), icons_before);
  EXPECT_EQ(desktop_.icons().live_bitmaps(), 0u);
  EXPECT_EQ(desktop_.icons().live_dcs(), 0u);
}

TEST_F(ShellAppIconExtractorTest, WhatGivesNoIcon) {
  install("C:\\Apps\\huge.exe", solid_icon(257, 255));
  EXPECT_FALSE(extract("C:\\Apps\\huge.exe"));
  EXPECT_TRUE(log_.has(debug, "icon of C:\\Apps\\huge.exe is unusable: unexpected icon size 257x257"));

  EXPECT_FALSE(extract("C:\\Apps\\missing.exe"));
  EXPECT_TRUE(log_.has(debug, "no embedded icon in C:\\Apps\\missing.exe; asking the shell"));
  EXPECT_FALSE(extractor_.app_icon_png("   "));

  // Network and device paths never reach the shell.
  const std::size_t asked = desktop_.icons().file_icon_requests();
  for (std::string path : {"\\\\server\\share\\tool.exe", "\\\\?\\C:\\Apps\\huge.exe", " C:\\Apps\\huge.exe"})
    EXPECT_FALSE(extract(path)) << path;
  EXPECT_EQ(desktop_.icons().file_icon_requests(), asked);

  install("C:\\Apps\\broken.exe", solid_icon(16, 255));
  desktop_.icons().set_failure(os::SimulatedIcons::Call::kGetIconInfo, 1400);
  EXPECT_FALSE(extract("C:\\Apps\\broken.exe"));
  EXPECT_TRUE(log_.contains("icon of C:\\Apps\\broken.exe is unusable: GetIconInfo: "));
  desktop_.icons().set_failure(os::SimulatedIcons::Call::kGetIconInfo, std::nullopt);
  desktop_.icons().set_failure(os::SimulatedIcons::Call::kCreateCompatibleDc, 8);
  EXPECT_FALSE(extract("C:\\Apps\\broken.exe"));
  EXPECT_TRUE(log_.has(debug, "icon of C:\\Apps\\broken.exe is unusable: CreateCompatibleDC failed"));
  desktop_.icons().set_failure(os::SimulatedIcons::Call::kCreateCompatibleDc, std::nullopt);
  desktop_.icons().set_failure(os::SimulatedIcons::Call::kGetDiBits, 87);
  EXPECT_FALSE(extract("C:\\Apps\\broken.exe"));
  EXPECT_TRUE(log_.has(debug, "icon of C:\\Apps\\broken.exe is unusable: GetDIBits copied 0 of 16 scan lines"));
  EXPECT_EQ(desktop_.icons().live_bitmaps(), 0u);
  EXPECT_EQ(desktop_.icons().live_dcs(), 0u);
}

TEST_F(ShellAppIconExtractorTest, AnExecutableWithoutIconsGetsTheShellsIcon) {
  install("C:\\Apps\\plain.exe", std::nullopt);
  auto picture = extract("C:\\Apps\\plain.exe");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 32u);
  EXPECT_EQ(picture->rgba[3], 255);
  EXPECT_TRUE(log_.has(debug, "no embedded icon in C:\\Apps\\plain.exe; asking the shell"));
}

TEST_F(ShellAppIconExtractorTest, TheProgramFilesWriteTime) {
  install("C:\\Apps\\dated.exe", std::nullopt, 1'700'000'123'456);
  EXPECT_EQ(extractor_.program_written_at("c:\\apps\\DATED.exe"), 1'700'000'123'456);
  EXPECT_EQ(extractor_.program_written_at("C:\\Apps\\none.exe"), std::nullopt);
}

}  // namespace
}  // namespace qm::platform
