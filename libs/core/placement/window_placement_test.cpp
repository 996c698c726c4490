#include "core/placement/window_placement.h"

#include <limits>

#include <gtest/gtest.h>

namespace qm::core {
namespace {

constexpr std::int32_t kPlacementMax32 = std::numeric_limits<std::int32_t>::max();
constexpr ScreenRect kPlacementPrimaryWork{0, 0, 1920, 1040};
// A 144-DPI monitor right of the primary one, and a 120-DPI one left of it.
constexpr ScreenRect kPlacementRightWork{1920, -200, 2560, 1400};
constexpr ScreenRect kPlacementLeftWork{-1280, 0, 1280, 984};
constexpr DipSize kPlacementPopup{400, 530};

MonitorContext placement_context(ScreenRect work, std::uint32_t dpi = 96, std::int32_t px = 960, std::int32_t py = 520,
                       std::optional<ScreenRect> focus = std::nullopt) {
  return {focus, px, py, work, dpi};
}

struct PlacementCase {
  const char* name;
  MonitorContext context;
  Placement kind;
  DipSize size;
  ScreenRect expected;
};

TEST(WindowPlacementTest, EveryKindOnMonitorsOfEveryDpi) {
  const PlacementCase cases[] = {
      {"center", placement_context(kPlacementPrimaryWork), Placement::Center, kPlacementPopup, {760, 255, 400, 530}},
      {"top centre", placement_context(kPlacementPrimaryWork), Placement::TopCenter, kPlacementPopup, {760, 8, 400, 530}},
      {"top right", placement_context(kPlacementPrimaryWork), Placement::TopRight, kPlacementPopup, {1512, 8, 400, 530}},
      {"bottom right", placement_context(kPlacementPrimaryWork), Placement::BottomRight, kPlacementPopup, {1512, 502, 400, 530}},
      {"top left", placement_context(kPlacementPrimaryWork), Placement::TopLeft, kPlacementPopup, {8, 8, 400, 530}},
      {"middle left", placement_context(kPlacementPrimaryWork), Placement::MiddleLeft, kPlacementPopup, {8, 255, 400, 530}},
      {"middle right", placement_context(kPlacementPrimaryWork), Placement::MiddleRight, kPlacementPopup, {1512, 255, 400, 530}},
      {"bottom left", placement_context(kPlacementPrimaryWork), Placement::BottomLeft, kPlacementPopup, {8, 502, 400, 530}},
      {"bottom centre", placement_context(kPlacementPrimaryWork), Placement::BottomCenter, kPlacementPopup, {760, 502, 400, 530}},
      {"custom", placement_context(kPlacementPrimaryWork), Placement::Custom, kPlacementPopup, {760, 255, 400, 530}},
      {"focus without a field", placement_context(kPlacementPrimaryWork), Placement::Focus, kPlacementPopup, {760, 255, 400, 530}},
      // 144 DPI: 600 x 795 pixels; the margins stay 8 pixels.
      {"center at 144", placement_context(kPlacementPrimaryWork, 144), Placement::Center, kPlacementPopup, {660, 122, 600, 795}},
      {"top right at 144", placement_context(kPlacementPrimaryWork, 144), Placement::TopRight, kPlacementPopup, {1312, 8, 600, 795}},
      {"center on the right monitor", placement_context(kPlacementRightWork, 144), Placement::Center, kPlacementPopup, {2900, 102, 600, 795}},
      {"bottom left on the left monitor", placement_context(kPlacementLeftWork, 120), Placement::BottomLeft, kPlacementPopup,
       {-1272, 313, 500, 663}},
      {"dpi 0 counts as 96", placement_context(kPlacementPrimaryWork, 0), Placement::TopLeft, kPlacementPopup, {8, 8, 400, 530}},
      // A work area smaller than the window: the top-left corner stays 8 pixels inside.
      {"too large, top right", placement_context({0, 0, 800, 600}), Placement::TopRight, {1000, 800}, {8, 8, 1000, 800}},
      {"too large, bottom right", placement_context({0, 0, 800, 600}), Placement::BottomRight, {1000, 800}, {8, 8, 1000, 800}},
      {"too large, center", placement_context({0, 0, 800, 600}), Placement::Center, {1000, 800}, {8, 8, 1000, 800}},
  };
  for (const auto& c : cases) EXPECT_EQ(place_window_rect(c.context, c.kind, c.size), c.expected) << c.name;
}

TEST(WindowPlacementTest, CursorAndFocusNearEachScreenEdge) {
  const ScreenRect field_low{300, 1000, 200, 30};
  const ScreenRect field_mid{300, 200, 800, 30};
  const PlacementCase cases[] = {
      {"cursor with room", placement_context(kPlacementPrimaryWork, 96, 100, 100), Placement::Cursor, kPlacementPopup, {100, 100, 400, 530}},
      // 100 pixels above the bottom with a 300-pixel window: above the pointer, its bottom there.
      {"cursor near the bottom", placement_context(kPlacementPrimaryWork, 96, 500, 940), Placement::Cursor, {400, 300},
       {500, 640, 400, 300}},
      {"cursor near the right", placement_context(kPlacementPrimaryWork, 96, 1800, 100), Placement::Cursor, kPlacementPopup,
       {1512, 100, 400, 530}},
      {"cursor at the top left", placement_context(kPlacementPrimaryWork, 96, 2, 3), Placement::Cursor, kPlacementPopup, {8, 8, 400, 530}},
      {"cursor in the bottom right corner", placement_context(kPlacementPrimaryWork, 96, 1915, 1035), Placement::Cursor, kPlacementPopup,
       {1512, 505, 400, 530}},
      {"cursor on the 144-DPI monitor", placement_context(kPlacementRightWork, 144, 4400, 1100), Placement::Cursor, kPlacementPopup,
       {3872, 305, 600, 795}},
      // A field at the bottom: above it with a 6 DIP gap; the field's width plays no part.
      {"focus near the bottom", placement_context(kPlacementPrimaryWork, 96, 0, 0, field_low), Placement::Focus, kPlacementPopup,
       {300, 464, 400, 530}},
      {"focus with room below", placement_context(kPlacementPrimaryWork, 96, 0, 0, field_mid), Placement::Focus, kPlacementPopup,
       {300, 236, 400, 530}},
      {"focus at 144", placement_context(kPlacementPrimaryWork, 144, 0, 0, field_mid), Placement::Focus, {400, 300},
       {300, 239, 600, 450}},
      {"focus near the right", placement_context(kPlacementPrimaryWork, 96, 0, 0, ScreenRect{1700, 200, 100, 20}), Placement::Focus,
       kPlacementPopup, {1512, 226, 400, 530}},
      {"focus at the top", placement_context(kPlacementPrimaryWork, 96, 0, 0, ScreenRect{0, -40, 100, 20}), Placement::Focus, kPlacementPopup,
       {8, 8, 400, 530}},
  };
  for (const auto& c : cases) EXPECT_EQ(place_window_rect(c.context, c.kind, c.size), c.expected) << c.name;
}

// A width from an edited settings file that scales past 32 bits once made pointer x + width wrap
// negative, so the window "fitted" right of the pointer. Lengths are added in 64 bits now.
TEST(WindowPlacementTest, ScaledSizeBeyond32BitsDoesNotFitByOverflow) {
  const auto cursor = placement_context(kPlacementPrimaryWork, 96, 100, 100);
  EXPECT_EQ(place_window_rect(cursor, Placement::Cursor, {1e12, 1e12}), (ScreenRect{8, 8, kPlacementMax32, kPlacementMax32}));
  EXPECT_EQ(place_window_rect(cursor, Placement::Cursor, {3e9, 530}), (ScreenRect{8, 100, kPlacementMax32, 530}));
  const auto focus = placement_context(kPlacementPrimaryWork, 96, 0, 0, ScreenRect{300, 200, 100, 20});
  EXPECT_EQ(place_window_rect(focus, Placement::Focus, {400, 1e300}), (ScreenRect{300, 8, 400, kPlacementMax32}));
  EXPECT_EQ(place_window_rect(placement_context(kPlacementPrimaryWork), Placement::BottomRight, {1e300, 1e300}),
            (ScreenRect{8, 8, kPlacementMax32, kPlacementMax32}));
  EXPECT_EQ(place_in_corner(placement_context(kPlacementPrimaryWork), Corner::kBottomRight, {3e9, 3e9}),
            (ScreenRect{8, 8, kPlacementMax32, kPlacementMax32}));
  EXPECT_EQ(place_window_rect(cursor, Placement::Center, {std::nan(""), 100}), (ScreenRect{960, 470, 0, 100}));
}

TEST(WindowPlacementTest, CornersOfTheWorkArea) {
  struct Row {
    Corner corner;
    DipSize size;
    ScreenRect expected;
  };
  const Row rows[] = {
      {Corner::kTopLeft, {360, 480}, {8, 8, 360, 480}},
      {Corner::kTopRight, {360, 480}, {1552, 8, 360, 480}},
      {Corner::kBottomLeft, {360, 480}, {8, 552, 360, 480}},
      {Corner::kBottomRight, {360, 480}, {1552, 552, 360, 480}},
      {Corner::kBottomRight, {3000, 2000}, {8, 8, 3000, 2000}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(place_in_corner(placement_context(kPlacementPrimaryWork, 96, 5, 5, ScreenRect{1, 1, 1, 1}), row.corner, row.size),
              row.expected);
  EXPECT_EQ(place_in_corner(placement_context(kPlacementRightWork, 144), Corner::kBottomRight, {360, 480}),
            (ScreenRect{3932, 472, 540, 720}));
}

TEST(WindowPlacementTest, FieldSearchBoxGoesAboveTheCaretOnlyWhenItFitsThere) {
  struct Row {
    const char* name;
    MonitorContext context;
    ScreenRect caret;
    FieldSearchBox expected;
  };
  const Row rows[] = {
      {"below", placement_context(kPlacementPrimaryWork), {500, 300, 2, 20}, {{484, 316, 400, 280}, false}},
      {"above near the bottom", placement_context(kPlacementPrimaryWork), {500, 1000, 2, 20}, {{484, 724, 400, 280}, true}},
      {"pushed up when above does not fit", placement_context({0, 0, 1920, 300}), {500, 250, 2, 20},
       {{484, 20, 400, 280}, false}},
      {"near the left edge", placement_context(kPlacementPrimaryWork), {5, 300, 2, 20}, {{0, 316, 400, 280}, false}},
      {"near the right edge", placement_context(kPlacementPrimaryWork), {1900, 300, 2, 20}, {{1520, 316, 400, 280}, false}},
      {"at 144", placement_context(kPlacementPrimaryWork, 144), {500, 300, 2, 20}, {{476, 314, 600, 420}, false}},
      {"work area smaller than the box", placement_context({0, 0, 300, 200}), {100, 100, 2, 20}, {{0, 0, 400, 280}, false}},
  };
  for (const Row& row : rows) EXPECT_EQ(place_field_search_box(row.context, row.caret), row.expected) << row.name;
}

TEST(WindowPlacementTest, NoticeCardCentresOnTheRectangleInsideTheWorkArea) {
  struct Row {
    ScreenRect on;
    ScreenRect expected;
  };
  const Row rows[] = {
      {{100, 100, 400, 200}, {216, 160, 168, 80}},
      {{1900, 0, 100, 50}, {1752, 0, 168, 80}},
      {{-50, 1030, 10, 10}, {0, 960, 168, 80}},
      {{101, 100, 5, 5}, {20, 63, 168, 80}},
  };
  for (const Row& row : rows) EXPECT_EQ(center_notice_rect(placement_context(kPlacementPrimaryWork), row.on), row.expected);
}

}  // namespace
}  // namespace qm::core
