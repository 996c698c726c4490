#include "platform/field_overlay/overlay_painting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace qm::platform {
namespace {

constexpr std::uint32_t kRing = 0xFF0078D4;

// A monitor's bitmap at a screen position, read back in screen coordinates.
struct Screen {
  Screen(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint32_t dpi)
      : pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x12345678),
        canvas{x, y, width, height, dpi, pixels} {}
  std::uint32_t at(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>((y - canvas.y) * canvas.width + (x - canvas.x))];
  }
  std::vector<core::ScreenRect> paint(std::vector<MarkedField> fields, bool dimmed = true) {
    return paint_field_overlay(canvas, fields, {dimmed, kRing});
  }
  std::vector<std::uint32_t> pixels;
  OverlayCanvas canvas;
};

MarkedField field(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool password = false,
                  std::vector<core::ScreenRect> cuts = {}) {
  return {x, y, width, height, password, std::move(cuts)};
}

TEST(OverlayPainting, WithoutFieldsEveryPixelIsDimmedOrClear) {
  Screen screen(0, 0, 64, 32, 96);
  EXPECT_TRUE(screen.paint({}).empty());
  EXPECT_TRUE(std::ranges::all_of(screen.pixels, [](std::uint32_t p) { return p == kOverlayDim; }));
  screen.paint({}, false);
  EXPECT_TRUE(std::ranges::all_of(screen.pixels, [](std::uint32_t p) { return p == kOverlayClear; }));
}

TEST(OverlayPainting, OrdinaryFieldAt96DpiIsAClearHoleInsideItsRing) {
  Screen screen(0, 0, 200, 60, 96);
  const auto holes = screen.paint({field(10, 10, 100, 20)});
  EXPECT_EQ(holes, (std::vector<core::ScreenRect>{{10, 10, 100, 20}}));
  for (std::int32_t y = 10; y < 30; ++y) {
    for (std::int32_t x = 10; x < 110; ++x) ASSERT_EQ(screen.at(x, y), kOverlayClear) << x << "," << y;
  }
  // Pixels 0-1, 1-2, ..., 5-6 px outside the field, across the middle of each side.
  const std::uint32_t band[] = {kOverlayDim, kOverlayHairline, kRing, kRing, kOverlayHairline, kOverlayDim};
  for (std::int32_t out = 0; out < 6; ++out) {
    SCOPED_TRACE(out);
    EXPECT_EQ(screen.at(60, 9 - out), band[out]);    // above
    EXPECT_EQ(screen.at(60, 30 + out), band[out]);   // below
    EXPECT_EQ(screen.at(9 - out, 20), band[out]);    // left
    EXPECT_EQ(screen.at(110 + out, 20), band[out]);  // right
  }
  EXPECT_EQ(screen.at(150, 50), kOverlayDim);
}

TEST(OverlayPainting, At144DpiTheRingIsThreePixelsWideAndThePadlockTwentyOneSquare) {
  Screen screen(0, 0, 200, 100, 144);
  screen.paint({field(20, 20, 100, 40)});
  // The 1.5 px hairlines (1.5-3 and 6-7.5 px out) cover the pixels they end in by half.
  constexpr std::uint32_t kHalfHairline = 0x99000000;
  const std::uint32_t band[] = {kOverlayDim, kHalfHairline, kOverlayHairline, kRing,
                                kRing,       kRing,         kOverlayHairline, kHalfHairline, kOverlayDim};
  for (std::int32_t out = 0; out < 9; ++out) EXPECT_EQ(screen.at(70, 19 - out), band[out]) << out;

  screen.paint({field(20, 20, 100, 40, true)});
  EXPECT_EQ(screen.at(70, 16), kOverlayPasswordAmber);
  // The mask's top-left corner is at (120 - 21 - 5, 20 + 5); its bottom row spans columns 3 to 17,
  // the top of its shackle is row 3 of the centre column 10.
  EXPECT_EQ(screen.at(94 + 3, 45), kOverlayPasswordAmber);
  EXPECT_EQ(screen.at(94 + 17, 45), kOverlayPasswordAmber);
  EXPECT_EQ(screen.at(94 + 2, 45), kOverlayDim);
  EXPECT_EQ(screen.at(94 + 18, 45), kOverlayDim);
  EXPECT_EQ(screen.at(94 + 3, 46), kOverlayDim);
  EXPECT_EQ(screen.at(104, 28), kOverlayPasswordAmber);
  EXPECT_EQ(screen.at(104, 27), kOverlayDim);
}

TEST(OverlayPainting, PasswordFieldStaysDimmedWithAnAmberRingAndAPadlockAtItsRightEnd) {
  Screen screen(0, 0, 200, 60, 96);
  EXPECT_TRUE(screen.paint({field(10, 10, 100, 20, true)}).empty());
  EXPECT_EQ(screen.at(20, 20), kOverlayDim);
  EXPECT_EQ(screen.at(60, 7), kOverlayPasswordAmber);
  EXPECT_EQ(screen.at(60, 8), kOverlayHairline);
  // 14 px mask at (110 - 14 - 3, 10 + 3): its bottom row spans columns 2 to 11.
  EXPECT_EQ(screen.at(95, 26), kOverlayPasswordAmber);
  EXPECT_EQ(screen.at(104, 26), kOverlayPasswordAmber);
  EXPECT_EQ(screen.at(94, 26), kOverlayDim);
  EXPECT_EQ(screen.at(105, 26), kOverlayDim);
}

TEST(OverlayPainting, PadlockOfALowFieldIsCentredAndCutToTheField) {
  Screen screen(0, 0, 200, 60, 96);
  screen.paint({field(10, 10, 100, 10, true)});
  // The mask starts 2 px above the field: its row 2 (the shackle's top) is the field's first row,
  // its row 11 the last; rows 12 and 13 below the field are not written.
  EXPECT_EQ(screen.at(99, 10), kOverlayPasswordAmber);
  EXPECT_EQ(screen.at(95, 19), kOverlayPasswordAmber);
  EXPECT_EQ(screen.at(95, 20), kOverlayDim);
  EXPECT_EQ(screen.at(95, 21), kOverlayHairline);
}

TEST(OverlayPainting, TheFirstOfTwoOverlappingFieldsIsPaintedLast) {
  Screen screen(0, 0, 200, 60, 96);
  const auto holes = screen.paint({field(10, 10, 50, 20), field(40, 15, 50, 20, true)});
  EXPECT_EQ(screen.at(45, 20), kOverlayClear);
  EXPECT_EQ(screen.at(70, 32), kOverlayDim);
  EXPECT_EQ(holes, (std::vector<core::ScreenRect>{{10, 10, 50, 20}}));
}

TEST(OverlayPainting, CutsStayDimmedAndSplitTheHoles) {
  Screen screen(0, 0, 200, 60, 96);
  // A window above covers the top of the field's middle and the ring above it.
  const auto holes = screen.paint({field(10, 10, 100, 20, false, {{50, 0, 20, 15}})});
  EXPECT_EQ(screen.at(60, 7), kOverlayDim);
  EXPECT_EQ(screen.at(60, 12), kOverlayDim);
  EXPECT_EQ(screen.at(30, 7), kRing);
  EXPECT_EQ(holes, (std::vector<core::ScreenRect>{{10, 10, 40, 5}, {70, 10, 40, 5}, {10, 15, 100, 15}}));
}

TEST(OverlayPainting, WithTheDimClearedOnlyRingsAndPadlocksAreDrawn) {
  Screen screen(0, 0, 200, 80, 96);
  screen.paint({field(10, 10, 100, 20), field(10, 45, 100, 20, true, {{150, 0, 10, 10}})}, false);
  EXPECT_EQ(screen.at(150, 5), kOverlayClear);
  EXPECT_EQ(screen.at(190, 75), kOverlayClear);
  EXPECT_EQ(screen.at(60, 7), kRing);
  EXPECT_EQ(screen.at(60, 8), kOverlayHairline);
  EXPECT_EQ(screen.at(20, 55), kOverlayClear);
  EXPECT_EQ(screen.at(60, 42), kOverlayPasswordAmber);
  EXPECT_EQ(screen.at(95, 61), kOverlayPasswordAmber);
}

TEST(OverlayPainting, FieldsAreTakenInScreenCoordinatesOfTheMonitor) {
  Screen screen(-200, 100, 200, 60, 0);  // DPI 0 counts as 96
  const auto holes = screen.paint({field(-190, 110, 100, 20)});
  EXPECT_EQ(holes, (std::vector<core::ScreenRect>{{10, 10, 100, 20}}));
  EXPECT_EQ(screen.at(-140, 107), kRing);
  EXPECT_EQ(screen.at(-140, 115), kOverlayClear);
}

TEST(OverlayPainting, FieldsPartlyOrWhollyOffTheMonitorOrWithoutSizeTouchNothingOutsideIt) {
  const std::vector<MarkedField> odd = {
      field(-50, -50, 100, 30),       field(150, 40, 200, 200, true), field(10, 10, 0, 20),
      field(10, 10, -30, -30, true),  field(INT_MAX - 5, INT_MAX - 5, 100, 100),
      field(INT_MIN, INT_MIN, INT_MAX, INT_MAX), field(5000, 5000, 10, 10)};
  for (const MarkedField& f : odd) {
    SCOPED_TRACE(::testing::Message() << f.x << "," << f.y << " " << f.width << "x" << f.height);
    Screen screen(0, 0, 200, 60, 96);
    std::vector<std::uint32_t> guarded(screen.pixels.size() + 64, 0xDEADBEEF);
    const OverlayCanvas inner{0, 0, 200, 60, 96, std::span(guarded).subspan(32, screen.pixels.size())};
    const auto holes = paint_field_overlay(inner, std::span(&f, 1), {true, kRing});
    EXPECT_TRUE(std::all_of(guarded.begin(), guarded.begin() + 32, [](std::uint32_t p) { return p == 0xDEADBEEF; }));
    EXPECT_TRUE(std::all_of(guarded.end() - 32, guarded.end(), [](std::uint32_t p) { return p == 0xDEADBEEF; }));
    for (const core::ScreenRect& hole : holes) {
      EXPECT_GE(hole.x, 0);
      EXPECT_GE(hole.y, 0);
      EXPECT_LE(hole.x + hole.width, 200);
      EXPECT_LE(hole.y + hole.height, 60);
    }
  }
}

TEST(OverlayPainting, ABufferSmallerThanTheCanvasIsLeftAlone) {
  std::vector<std::uint32_t> pixels(10, 7);
  const OverlayCanvas canvas{0, 0, 200, 60, 96, pixels};
  const MarkedField f = field(1, 1, 5, 5);
  EXPECT_TRUE(paint_field_overlay(canvas, std::span(&f, 1), {true, kRing}).empty());
  EXPECT_TRUE(std::ranges::all_of(pixels, [](std::uint32_t p) { return p == 7; }));
}

}  // namespace
}  // namespace qm::platform
