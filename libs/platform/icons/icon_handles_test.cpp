#include "platform/icons/icon_handles.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_icons.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr MarkColours kA{{1, 2, 3, 4, 5, 6}};
constexpr MarkColours kB{{9, 9, 9, 0, 0, 0}};
constexpr MarkColours kC{{0, 128, 255, 255, 128, 0}};

class IconHandlesTest : public ::testing::Test {
 protected:
  os::SimulatedIcons& icons() { return desktop_.icons(); }
  os::Hwnd window() {
    os::ForeignWindow wanted;
    wanted.process_id = desktop_.processes().get_current_process_id();
    wanted.class_name = "Quillmere.Window";
    return desktop_.windows().create_foreign_window(wanted);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  IconHandles handles_{desktop_.icons(), desktop_.windows()};
};

TEST_F(IconHandlesTest, PixelsMustFillTheSquare) {
  const std::vector<std::uint8_t> pixels(255 * 4, 0xFF);
  auto icon = make_hicon(icons(), 16, pixels);
  ASSERT_FALSE(icon);
  EXPECT_EQ(platform_error_text(icon.error()), "255 pixels do not fill a 16x16 icon");
  EXPECT_FALSE(make_hicon(icons(), 0, {}));
}

TEST_F(IconHandlesTest, AlphaZeroIsMaskedAndRowsArePaddedToWords) {
  for (std::uint32_t size : {16u, 20u}) {
    std::vector<std::uint8_t> pixels(std::size_t{size} * size * 4, 0);
    pixels[0] = 0x10, pixels[1] = 0x20, pixels[2] = 0x30, pixels[3] = 1;  // top left: alpha 1
    auto icon = make_hicon(icons(), size, pixels);
    ASSERT_TRUE(icon) << size;
    const auto bitmaps = icons().bitmaps(*icon);
    const std::size_t row = size == 16 ? 2 : 4;
    ASSERT_EQ(bitmaps->mask.size(), row * size);
    EXPECT_EQ(bitmaps->mask[0], 0x7F) << "only the first pixel is drawn";
    EXPECT_EQ(bitmaps->mask[row], 0xFF);
    EXPECT_EQ(bitmaps->colour[0], 0x01102030u);
  }
}

TEST_F(IconHandlesTest, FailedCallsAreNamed) {
  const std::vector<std::uint8_t> pixels(16 * 16 * 4, 0xFF);
  struct Case {
    os::SimulatedIcons::Call call;
    const char* text;
  } cases[] = {
      {os::SimulatedIcons::Call::kCreateDibSection, "CreateDIBSection: Win32 error 0x80070008"},
      {os::SimulatedIcons::Call::kCreateBitmap, "CreateBitmap returned no mask"},
      {os::SimulatedIcons::Call::kCreateIconIndirect, "CreateIconIndirect: Win32 error 0x80070008"},
  };
  for (const auto& c : cases) {
    icons().set_failure(c.call, os::kErrorNotEnoughMemory);
    auto icon = make_hicon(icons(), 16, pixels);
    ASSERT_FALSE(icon);
    EXPECT_EQ(platform_error_text(icon.error()), c.text);
    icons().set_failure(c.call, std::nullopt);
  }
  EXPECT_EQ(icons().live_icons(), 0u);
}

TEST_F(IconHandlesTest, ResourceIconsAreKeptPerSize) {
  icons().set_failure(os::SimulatedIcons::Call::kLoadImage, os::kErrorResourceTypeNotFound);
  EXPECT_FALSE(handles_.load_app_icon_resource(16));
  icons().set_failure(os::SimulatedIcons::Call::kLoadImage, std::nullopt);
  const auto small = handles_.load_app_icon_resource(16);
  ASSERT_TRUE(small);
  EXPECT_EQ(*handles_.load_app_icon_resource(16), *small);
  EXPECT_NE(*handles_.load_app_icon_resource(32), *small);
}

TEST_F(IconHandlesTest, AThirdColourPairEvictsTheLeastRecentlyAsked) {
  const auto a16 = *handles_.mark_icon(16, kA);
  EXPECT_EQ(*handles_.mark_icon(16, kA), a16);
  const auto a32 = *handles_.mark_icon(32, kA);
  const auto b16 = *handles_.mark_icon(16, kB);
  handles_.mark_icon(16, kA);  // A is the more recent again
  handles_.mark_icon(16, kC);
  EXPECT_FALSE(icons().bitmaps(b16)) << "B was the oldest";
  EXPECT_TRUE(icons().bitmaps(a16));
  EXPECT_EQ(*handles_.mark_icon(32, kA), a32);
  handles_.mark_icon(16, kC);  // A is now the older of A and C
  handles_.mark_icon(16, kB);
  EXPECT_FALSE(icons().bitmaps(a16));
  EXPECT_FALSE(icons().bitmaps(a32));
  EXPECT_EQ(icons().live_icons(), 2u);
}

TEST_F(IconHandlesTest, AnIconAWindowStillShowsIsNotDestroyedWhenItLeavesTheCache) {
  const os::Hwnd shown = window();
  const auto a16 = *handles_.mark_icon(16, kA);
  icons().set_window_icon(shown, os::kIconSmall, a16);
  handles_.mark_icon(16, kB);
  handles_.mark_icon(16, kC);
  EXPECT_TRUE(icons().bitmaps(a16)) << "still shown by a window";
  EXPECT_EQ(icons().windows_showing_destroyed_icons(), 0u);
  EXPECT_EQ(handles_.retired_icons(), 1u);
  EXPECT_NE(*handles_.mark_icon(16, kA), a16) << "evicted icons are not handed out again";

  icons().set_window_icon(shown, os::kIconSmall, *handles_.mark_icon(16, kC));
  handles_.mark_icon(16, kC);
  EXPECT_FALSE(icons().bitmaps(a16)) << "destroyed once no window shows it";
  EXPECT_EQ(handles_.retired_icons(), 0u);
  EXPECT_EQ(icons().windows_showing_destroyed_icons(), 0u);
}

}  // namespace
}  // namespace qm::platform
