#include "core/screen_pick/screen_pick.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::core {
namespace {

constexpr PickRect kMonitor{0, 0, 1920, 1080};

TEST(ScreenPickLayout, SizesFollowTheMonitorsDpi) {
  struct Row {
    std::uint32_t dpi;
    std::int32_t cell, border, label, gap, font, width, height;
  } rows[] = {
      {96, 9, 1, 28, 20, 13, 137, 165},  {144, 14, 2, 42, 30, 20, 214, 256}, {0, 9, 1, 28, 20, 13, 137, 165},
      {72, 7, 1, 21, 15, 10, 107, 128},  {48, 5, 1, 14, 10, 7, 77, 91},      {192, 18, 2, 56, 40, 26, 274, 330},
  };
  for (const Row& r : rows) {
    const MagnifierLayout l = screen_pick_layout(100, 100, r.dpi, kMonitor);
    SCOPED_TRACE(r.dpi);
    EXPECT_EQ((std::vector{l.cell, l.border, l.label, l.gap, l.font}),
              (std::vector{r.cell, r.border, r.label, r.gap, r.font}));
    EXPECT_EQ(l.box.width(), r.width);
    EXPECT_EQ(l.box.height(), r.height);
  }
}

TEST(ScreenPickLayout, TheBoxFlipsAtTheRightAndBottomEdges) {
  struct Row {
    const char* where;
    std::int32_t cx, cy;
    PickRect box;
  } rows[] = {
      {"top left", 0, 0, {20, 20, 157, 185}},
      {"right edge", 1900, 300, {1900 - 20 - 137, 320, 1900 - 20, 485}},
      {"bottom edge", 300, 1070, {320, 1070 - 20 - 165, 457, 1070 - 20}},
      {"both", 1900, 1070, {1743, 885, 1880, 1050}},
      {"second monitor's left edge", 1925, 10, {1945, 30, 2082, 195}},
  };
  for (const Row& r : rows) {
    const PickRect monitor = r.cx >= 1920 ? PickRect{1920, 0, 3840, 1080} : kMonitor;
    EXPECT_EQ(screen_pick_layout(r.cx, r.cy, 96, monitor).box, r.box) << r.where;
  }
  // A monitor too small for the box: it starts at the monitor's left and top edges.
  EXPECT_EQ(screen_pick_layout(50, 50, 96, {0, 0, 100, 100}).box, (PickRect{0, 0, 137, 165}));
}

// A copy whose pixel at (x, y) is x << 8 | y, so each sample says where it came from.
struct Copy {
  Copy(std::int32_t w, std::int32_t h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | (x << 8) | y;
  }
  PickCopy view() const { return {pixels, width, height}; }
  std::int32_t width, height;
  std::vector<std::uint32_t> pixels;
};

std::uint32_t at(const std::vector<std::uint32_t>& image, const MagnifierLayout& l, std::int32_t x, std::int32_t y) {
  return image[static_cast<std::size_t>(y) * l.side() + x];
}

TEST(ScreenPickBox, SamplesAroundTheCursorWithOutsideSamplesDark) {
  const Copy copy(40, 30);
  const MagnifierLayout l = screen_pick_layout(0, 0, 96, kMonitor);
  const auto image = screen_pick_box_image(copy.view(), 0, 0, l);
  ASSERT_EQ(image.size(), 137u * 165u);
  EXPECT_EQ(at(image, l, 0, 0), kPickBoxBackground);  // the border
  // Column 0, row 0 lies 7 pixels left of and above the copy.
  EXPECT_EQ(at(image, l, 1 + 2, 1 + 2), kPickOutside);
  // Column 9, row 8 is the copy's pixel (2, 1); the top byte is cleared.
  EXPECT_EQ(at(image, l, 1 + 9 * 9 + 3, 1 + 8 * 9 + 3), (2u << 8) | 1u);
  // A cell of 9 leaves its last column and row as grid lines.
  EXPECT_EQ(at(image, l, 1 + 9 * 9 + 8, 1 + 8 * 9 + 3), kPickGridLines);
  // The centre cell (the copy's (0, 0)): white outline inside a black ring.
  EXPECT_EQ(at(image, l, 1 + 7 * 9, 1 + 7 * 9), 0xFFFFFFu);
  EXPECT_EQ(at(image, l, 1 + 7 * 9 - 1, 1 + 7 * 9 + 3), 0x000000u);
  EXPECT_EQ(at(image, l, 1 + 7 * 9 + 3, 1 + 7 * 9 + 3), 0x000000u);  // the pixel's own colour
  // The swatch: frame, then the colour under the cursor.
  const std::int32_t inset = 28 / 6;
  EXPECT_EQ(at(image, l, 1 + inset, 137 + inset), kPickSwatchFrame);
  EXPECT_EQ(at(image, l, 1 + inset + 2, 137 + inset + 2), 0x000000u);
}

TEST(ScreenPickBox, NoGridLinesBelowEightPixelCellsAndTheFrameSurroundsTheWholeCell) {
  const Copy copy(40, 30);
  const MagnifierLayout l = screen_pick_layout(20, 15, 72, kMonitor);
  ASSERT_EQ(l.cell, 7);
  const auto image = screen_pick_box_image(copy.view(), 20, 15, l);
  for (std::int32_t x = l.border; x < l.border + 15 * l.cell; ++x)
    EXPECT_NE(at(image, l, x, l.border + 3), kPickGridLines) << x;
  const std::int32_t c0 = l.border + 7 * l.cell;
  EXPECT_EQ(at(image, l, c0, c0), 0xFFFFFFu);
  EXPECT_EQ(at(image, l, c0 + l.cell - 1, c0 + l.cell - 1), 0xFFFFFFu);
  EXPECT_EQ(at(image, l, c0 + l.cell, c0 + 2), 0x000000u);
  EXPECT_EQ(at(image, l, c0 + 3, c0 + 3), (20u << 8) | 15u);
}

TEST(ScreenPickBox, GridLinesFromAFourteenPixelCellAt144Dpi) {
  const Copy copy(40, 30);
  const MagnifierLayout l = screen_pick_layout(20, 15, 144, kMonitor);
  const auto image = screen_pick_box_image(copy.view(), 20, 15, l);
  EXPECT_EQ(at(image, l, l.border + 13, l.border + 3), kPickGridLines);
  EXPECT_EQ(at(image, l, l.border + 12, l.border + 3), (13u << 8) | 8u);
}

TEST(ScreenPickBox, AnEmptyCopyShowsOnlyOutsideSamples) {
  const MagnifierLayout l = screen_pick_layout(0, 0, 96, kMonitor);
  const auto image = screen_pick_box_image({}, 0, 0, l);
  EXPECT_EQ(at(image, l, 1 + 3 * 9 + 2, 1 + 3 * 9 + 2), kPickOutside);
  EXPECT_EQ(pick_pixel({}, 0, 0), std::nullopt);
}

// A move redraws the image kept from the last one: every pixel of it is written again, whatever
// it held, at every size and wherever the cursor is.
TEST(ScreenPickBox, AnImageKeptFromTheLastMoveIsDrawnWhole) {
  const Copy copy(40, 30);
  const struct {
    std::int32_t x, y;
    std::uint32_t dpi;
  } moves[] = {{0, 0, 96}, {20, 15, 144}, {39, 29, 72}, {20, 15, 96}, {-5, 40, 240}};
  std::vector<std::uint32_t> kept;
  for (const auto& move : moves) {
    const MagnifierLayout l = screen_pick_layout(move.x, move.y, move.dpi, kMonitor);
    const std::vector<std::uint32_t> fresh = screen_pick_box_image(copy.view(), move.x, move.y, l);
    kept.assign(fresh.size(), 0xDEADBEEFu);
    screen_pick_box_image(copy.view(), move.x, move.y, l, kept);
    EXPECT_EQ(kept, fresh) << move.dpi << " dpi at " << move.x << ", " << move.y;
    kept.assign(fresh.size() + 7, 0xDEADBEEFu);  // the last box was larger: cut to size
    screen_pick_box_image(copy.view(), move.x, move.y, l, kept);
    EXPECT_EQ(kept, fresh) << move.dpi << " dpi at " << move.x << ", " << move.y;
  }
}

TEST(DrawFrame, ClipsToTheImage) {
  std::vector<std::uint32_t> image(4 * 3, 0);
  draw_frame(image, 4, 3, {-1, -1, 3, 2}, 7);
  EXPECT_EQ(image, (std::vector<std::uint32_t>{0, 0, 7, 0, 7, 7, 7, 0, 0, 0, 0, 0}));
  draw_frame(image, 4, 3, {2, 2, 2, 5}, 9);  // empty: nothing drawn
  EXPECT_EQ(image[10], 0u);
}

TEST(PickColourText, UpperCaseHexOfTheColour) {
  EXPECT_EQ(pick_colour_text(0xFF0000), "#FF0000");
  EXPECT_EQ(pick_colour_text(0x0a0b0c), "#0A0B0C");
  EXPECT_EQ(pick_colour_text(0xFF00ABCD), "#00ABCD");
}

TEST(PickArrowStep, OnePixelOrTenWithShift) {
  EXPECT_EQ(pick_arrow_step(0x27, true)->dx, 10);
  EXPECT_EQ(pick_arrow_step(0x25, false)->dx, -1);
  EXPECT_EQ(pick_arrow_step(0x28, false)->dy, 1);
  EXPECT_EQ(pick_arrow_step(0x26, true)->dy, -10);
  EXPECT_FALSE(pick_arrow_step(0x41, false));
}

TEST(PickMachine, TheUsersInputDecidesTheOutcome) {
  using K = PickOutcomeKind;
  enum Step { kLeftDown, kLeftUp, kRightDown, kEscape, kEnter, kCancel, kEnterOutside };
  struct Row {
    const char* what;
    std::vector<Step> steps;
    PickOutcome outcome;
    bool running;
  } rows[] = {
      {"a click takes the colour", {kLeftDown, kLeftUp}, {K::kColour, 0x123456}, false},
      {"held, the pick waits for the release", {kLeftDown}, {K::kColour, 0x123456}, true},
      {"Escape while held keeps the colour", {kLeftDown, kEscape, kLeftUp}, {K::kColour, 0x123456}, false},
      {"Escape", {kEscape}, {K::kNoColour, 0}, false},
      {"right click", {kRightDown}, {K::kNoColour, 0}, true},
      {"right click after a left pick", {kLeftDown, kRightDown}, {K::kColour, 0x123456}, true},
      {"deactivation", {kCancel}, {K::kNoColour, 0}, false},
      {"deactivation while held ends it", {kLeftDown, kCancel}, {K::kColour, 0x123456}, false},
      {"Enter", {kEnter}, {K::kColour, 0x123456}, false},
      {"Enter outside the copy", {kEnterOutside}, {K::kNoColour, 0}, false},
      {"a later Enter replaces the colour", {kEnter, kEnterOutside}, {K::kNoColour, 0}, false},
  };
  for (const Row& r : rows) {
    PickMachine m;
    EXPECT_TRUE(m.running());
    for (Step s : r.steps) {
      switch (s) {
        case kLeftDown: m.left_down(0xFF123456); break;
        case kLeftUp: m.button_up(); break;
        case kRightDown: m.right_down(); break;
        case kEscape: m.escape(); break;
        case kEnter: m.take(0x123456); break;
        case kCancel: m.cancel(); break;
        case kEnterOutside: m.take(std::nullopt); break;
      }
    }
    EXPECT_EQ(m.outcome(), r.outcome) << r.what;
    EXPECT_EQ(m.running(), r.running) << r.what;
  }
}

}  // namespace
}  // namespace qm::core
