#include "os/simulated/simulated_gdi.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::os {
namespace {

class GdiTest : public ::testing::Test {
 protected:
  SimulatedGdi& gdi() { return desktop_.gdi(); }
  std::uint32_t at(const DibSection& dib, std::int32_t width, std::int32_t x, std::int32_t y) {
    return dib.bits[static_cast<std::size_t>(y) * width + x];
  }

  testing::TempEnv env_;
  Desktop desktop_{env_.os_root()};
};

TEST_F(GdiTest, TheScreensCopyShowsWhatWasPaintedTheLaterOverTheEarlier) {
  MonitorLayout left;
  left.bounds = {-1280, 0, 0, 1024};
  left.work = left.bounds;
  left.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().add_monitor(left);  // the virtual screen now starts at x -1280
  gdi().paint_screen({-1280, 0, 0, 1024}, 0x112233);
  gdi().paint_screen({-10, 0, 10, 2}, std::vector<std::uint32_t>(40, 0xABCDEF));
  const Hdc screen = *gdi().get_dc(0);
  const Hdc memory = *gdi().create_compatible_dc(screen);
  const DibSection dib = *gdi().create_dib_section(screen, 3200, 1080);
  const Hgdiobj stock = gdi().select_object(memory, dib.bitmap);
  ASSERT_NE(stock, 0u);
  ASSERT_TRUE(gdi().bit_blt(memory, 0, 0, 3200, 1080, screen, 0, 0, kSrcCopy | kCaptureBlt));
  EXPECT_EQ(at(dib, 3200, 0, 0), 0x112233u);
  EXPECT_EQ(at(dib, 3200, 1275, 1), 0xABCDEFu);
  EXPECT_EQ(at(dib, 3200, 1285, 0), 0xABCDEFu);
  EXPECT_EQ(at(dib, 3200, 1290, 0), 0x000000u) << "nothing painted there";
  EXPECT_EQ(at(dib, 3200, 100, 1050), 0x000000u) << "below the left monitor";
  EXPECT_FALSE(gdi().bit_blt(memory, 0, 0, 10, 10, screen, 0, 0, 0x00EE0086)) << "only copies";

  // A bitmap in a context cannot go, nor into a second context; counted until released.
  EXPECT_FALSE(gdi().delete_object(dib.bitmap));
  const Hdc other = *gdi().create_compatible_dc(0);
  EXPECT_EQ(gdi().select_object(other, dib.bitmap), 0u);
  EXPECT_EQ(gdi().live_objects(), 4u);
  EXPECT_TRUE(gdi().release_dc(0, screen));
  EXPECT_EQ(gdi().select_object(memory, stock), dib.bitmap);
  EXPECT_TRUE(gdi().delete_object(dib.bitmap));
  EXPECT_TRUE(gdi().delete_dc(memory));
  EXPECT_TRUE(gdi().delete_dc(other));
  EXPECT_EQ(gdi().live_objects(), 0u);
}

TEST_F(GdiTest, EachCallFailsAsToldUntilCleared) {
  using Call = SimulatedGdi::Call;
  gdi().set_failure(Call::kGetDc, kErrorNotEnoughMemory);
  auto refused = gdi().get_dc(0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kErrorNotEnoughMemory);
  gdi().set_failure(Call::kGetDc, std::nullopt);
  const Hdc screen = *gdi().get_dc(0);
  gdi().set_failure(Call::kCreateDibSection, kErrorNotEnoughMemory);
  EXPECT_FALSE(gdi().create_dib_section(screen, 10, 10));
  gdi().set_failure(Call::kCreateDibSection, std::nullopt);
  EXPECT_FALSE(gdi().create_dib_section(screen, 0, 10)) << "a bitmap has a size";
  const Hdc memory = *gdi().create_compatible_dc(screen);
  const Hgdiobj bitmap = *gdi().create_compatible_bitmap(screen, 4, 4);
  gdi().set_failure(Call::kSelectObject, 0);
  EXPECT_EQ(gdi().select_object(memory, bitmap), 0u);
  gdi().set_failure(Call::kSelectObject, std::nullopt);
  gdi().set_failure(Call::kBitBlt, 0);
  auto copied = gdi().bit_blt(memory, 0, 0, 4, 4, screen, 0, 0, kSrcCopy);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), 0u) << "a failure without a code";
  EXPECT_EQ(gdi().live_objects(), 3u) << "a failed call made nothing";
}

TEST_F(GdiTest, AWindowIsPaintedWhereItWasInvalidatedWithTheTextsDrawnOnIt) {
  SimulatedWindows& windows = desktop_.windows();
  std::vector<Rect> painted;
  ASSERT_TRUE(windows.register_class({"Test.Painted", 0, [&](Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
                                        if (m != kWmPaint) return windows.def_window_proc(h, m, w, l);
                                        auto paint = gdi().begin_paint(h);
                                        if (!paint) return std::int64_t{0};
                                        painted.push_back(paint->paint);
                                        const Hdc buffer = *gdi().create_compatible_dc(paint->dc);
                                        const Hgdiobj bitmap = *gdi().create_compatible_bitmap(paint->dc, 20, 10);
                                        const Hgdiobj stock = gdi().select_object(buffer, bitmap);
                                        const std::vector<std::uint32_t> red(20 * 10, 0xFF0000);
                                        EXPECT_EQ(gdi().set_di_bits_to_device(buffer, 0, 0, 20, 10, red), 10);
                                        const Hgdiobj font = *gdi().create_font({-13, kFwSemiBold, kDefaultCharset,
                                                                                 kClearTypeQuality, "Segoe UI"});
                                        const Hgdiobj old_font = gdi().select_object(buffer, font);
                                        gdi().set_text_color(buffer, 0x00332211);
                                        EXPECT_EQ(gdi().draw_text(buffer, "#FF0000", {2, 1, 18, 9}, kDtSingleLine), 13);
                                        (void)gdi().bit_blt(paint->dc, paint->paint.left, paint->paint.top, 20, 10,
                                                            buffer, 0, 0, kSrcCopy);
                                        (void)gdi().select_object(buffer, old_font);
                                        (void)gdi().delete_object(font);
                                        (void)gdi().select_object(buffer, stock);
                                        (void)gdi().delete_object(bitmap);
                                        (void)gdi().delete_dc(buffer);
                                        gdi().end_paint(h, *paint);
                                        return std::int64_t{0};
                                      }}));
  const Hwnd window = *windows.create_window({0, "Test.Painted", "", kWsPopup | kWsVisible, 0, 0, 100, 50, 0});
  EXPECT_TRUE(gdi().update_window(window));
  EXPECT_TRUE(painted.empty()) << "nothing was invalid";
  const Rect one{10, 10, 20, 20}, two{30, 15, 40, 25};
  ASSERT_TRUE(gdi().invalidate_rect(window, &one, false));
  ASSERT_TRUE(gdi().invalidate_rect(window, &two, false));
  // WM_PAINT comes once, for both rectangles, and stays until the window is painted.
  Msg msg;
  std::size_t paints = 0;
  while (windows.peek_message(msg, 0, 0, 0, kPmRemove)) {
    paints += msg.message == kWmPaint;
    (void)windows.dispatch_message(msg);
  }
  EXPECT_EQ(paints, 1u);
  EXPECT_EQ(painted, (std::vector<Rect>{{10, 10, 40, 25}}));
  EXPECT_EQ(windows.update_rect(window), std::nullopt);
  auto surface = gdi().window_surface(window);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->pixels.at(12 * 100 + 15), 0xFF0000u);
  EXPECT_EQ(surface->pixels.at(5 * 100 + 5), 0u);
  ASSERT_EQ(surface->texts.size(), 1u);
  EXPECT_EQ(surface->texts[0].text, "#FF0000");
  EXPECT_EQ(surface->texts[0].rect, (Rect{12, 11, 28, 19}));
  EXPECT_EQ(surface->texts[0].colour, 0x112233u);
  EXPECT_EQ(surface->texts[0].face, "Segoe UI");
  EXPECT_EQ(gdi().live_objects(), 0u);
}

}  // namespace
}  // namespace qm::os
