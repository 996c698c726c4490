#include "core/placement/placing_geometry.h"

#include <vector>

#include <gtest/gtest.h>

namespace qm::core {
namespace {

TEST(PlacingGeometryTest, SharedEdgesDoNotTouchOnePixelOfOverlapDoes) {
  const ScreenRect popup{100, 100, 400, 500};
  struct Row {
    const char* name;
    ScreenRect other;
    bool touch;
  };
  const Row rows[] = {
      {"right beside", {500, 100, 360, 162}, false},
      {"one pixel into it", {499, 100, 360, 162}, true},
      {"right above", {100, -62, 360, 162}, false},
      {"one pixel down into it", {100, -61, 360, 162}, true},
      {"corner to corner", {500, 600, 10, 10}, false},
      {"inside", {150, 150, 10, 10}, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(rects_touch(popup, row.other), row.touch) << row.name;
    EXPECT_EQ(rects_touch(row.other, popup), row.touch) << row.name;
  }
  EXPECT_EQ(grown_rect({10, 20, 30, 40}, 6), (ScreenRect{4, 14, 42, 52}));
}

TEST(PlacingGeometryTest, TheGapAndDipLengthsFollowTheDpi) {
  EXPECT_EQ(placing_gap(96), 6);
  EXPECT_EQ(placing_gap(144), 9);
  EXPECT_EQ(placing_gap(0), 6);
  EXPECT_EQ(placing_gap(120), 8);  // 7.5 rounds away from zero
  EXPECT_EQ(dip_length(600, 144), 400u);
  EXPECT_EQ(dip_length(795, 144), 530u);
  EXPECT_EQ(dip_length(-5, 96), 0u);
  EXPECT_EQ(dip_length(1e12, 96), 4294967295u);
}

TEST(PlacingGeometryTest, TheWorkAreaIsThatOfTheMonitorOverlappedMost) {
  const MonitorArea left{{0, 0, 1000, 1000}, {0, 0, 1000, 960}};
  const MonitorArea right{{1000, 0, 1000, 1000}, {1000, 0, 1000, 960}};
  const std::vector<MonitorArea> both{left, right};
  const std::vector<MonitorArea> reversed{right, left};
  struct Row {
    const char* name;
    const std::vector<MonitorArea>* monitors;
    ScreenRect rect;
    std::optional<ScreenRect> nearest;
    ScreenRect expected;
  };
  const Row rows[] = {
      {"mostly left", &both, {800, 0, 300, 100}, {}, left.work_area},
      {"mostly right", &both, {900, 0, 300, 100}, {}, right.work_area},
      {"equal areas: the later monitor", &both, {900, 0, 200, 100}, {}, right.work_area},
      {"equal areas, other order", &reversed, {900, 0, 200, 100}, {}, left.work_area},
      {"on none: the nearest", &both, {0, 5000, 10, 10}, ScreenRect{1, 2, 3, 4}, ScreenRect{1, 2, 3, 4}},
      {"on none and no nearest: itself", &both, {0, 5000, 10, 10}, {}, ScreenRect{0, 5000, 10, 10}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(work_area_for_rect(*row.monitors, row.rect, row.nearest), row.expected) << row.name;
}

TEST(PlacingGeometryTest, MovingOutOfTheWayTakesTheNearestClearCandidate) {
  const ScreenRect area{0, 0, 1920, 1040};
  struct Row {
    const char* name;
    ScreenRect rect, obstacle;
    std::optional<ScreenRect> expected;
  };
  const Row rows[] = {
      {"clear already", {0, 0, 100, 100}, {100, 0, 100, 100}, ScreenRect{0, 0, 100, 100}},
      {"below is first", {500, 500, 100, 100}, {450, 450, 200, 200}, ScreenRect{500, 650, 100, 100}},
      {"above is nearer", {500, 360, 100, 100}, {450, 450, 200, 200}, ScreenRect{500, 350, 100, 100}},
      {"right is nearer", {630, 500, 100, 100}, {450, 300, 200, 600}, ScreenRect{650, 500, 100, 100}},
      {"left is nearer", {370, 500, 100, 100}, {450, 300, 200, 600}, ScreenRect{350, 500, 100, 100}},
      {"no place in a full area", {0, 0, 100, 100}, {-10, -10, 2000, 2000}, std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(move_out_of_the_way(row.rect, row.obstacle, area), row.expected) << row.name;
}

TEST(PlacingGeometryTest, AnAxisHoldsBeforeAfterOrAlongThePopupsSpan) {
  // The popup's span 1000..1400 on an area 0..3000 at 96 DPI (gap 6); the window is 300 wide.
  struct Row {
    const char* name;
    std::int32_t start;
    std::uint32_t dpi;
    int tie;
    PopupAxisHold expected;
  };
  const Row rows[] = {
      {"flush with the area's edge before it", 0, 96, 0, {PopupAxisRule::Before, 10000, 0}},
      {"on the gap line before it", 694, 96, 0, {PopupAxisRule::Before, 0, 0}},
      {"halfway before it", 347, 96, 0, {PopupAxisRule::Before, 5000, 0}},
      {"on the gap line after it", 1406, 96, 0, {PopupAxisRule::After, 0, 0}},
      {"flush with the area's edge after it", 2700, 96, 0, {PopupAxisRule::After, 10000, 0}},
      {"aligned left edges", 1000, 96, 0, {PopupAxisRule::Start, 0, 0}},
      {"aligned right edges", 1100, 96, 0, {PopupAxisRule::End, 0, 0}},
      {"centre past the span's: x ends", 1060, 96, 0, {PopupAxisRule::End, 0, 40}},
      {"centre before the span's", 1040, 96, 1, {PopupAxisRule::Start, 0, 40}},
      {"at 144 DPI in DIP", 1060, 144, 1, {PopupAxisRule::End, 0, 27}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(axis_hold(row.start, 300, 1000, 400, 0, 3000, row.dpi, row.tie), row.expected) << row.name;
  // Both edges aligned (the window as wide as the span): start on x, end on y.
  EXPECT_EQ(axis_hold(1000, 400, 1000, 400, 0, 3000, 96, 0).rule, PopupAxisRule::Start);
  EXPECT_EQ(axis_hold(1000, 400, 1000, 400, 0, 3000, 96, 1).rule, PopupAxisRule::End);
}

TEST(PlacingGeometryTest, AnOwnPlacedQueueWindowHoldsToTheScreensEdges) {
  const ScreenRect area{0, 0, 1920, 1040};
  const ScreenRect popup{1500, 500, 400, 500};  // bottom right
  struct Row {
    const char* name;
    ScreenRect queue;
    Placement place;
    QueueSpotHold expected;
  };
  using O = AxisOrigin;
  const Row rows[] = {
      // The gap below the popup: x from the right edge, y from the bottom, both past the margin:
      // (1920 - 1900 - 8) and (-(1006 - 1040) - 8).
      {"the gap below a bottomRight popup", {1540, 1006, 360, 20}, Placement::BottomRight,
       {{O::End, 12, true}, {O::End, 26, true}, false}},
      {"the gap above a bottomRight popup", {1540, 332, 360, 162}, Placement::BottomRight,
       {{O::End, 12, true}, {O::End, 538, true}, true}},
      {"left of the popup, bottoms aligned", {1134, 838, 360, 162}, Placement::BottomRight,
       {{O::End, 418, true}, {O::End, 32, true}, true}},
      {"beside a custom popup: no past margin", {1134, 500, 360, 162}, Placement::Custom,
       {{O::Start, 1134, false}, {O::Start, 500, false}, false}},
      {"touching no side: the centre rule", {120, 100, 360, 162}, Placement::BottomRight,
       {{O::Start, 120, false}, {O::Start, 100, false}, false}},
      {"the centre rule past the middle", {1200, 700, 360, 162}, Placement::Cursor,
       {{O::End, 360, false}, {O::End, 178, false}, true}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(queue_spot_hold(row.queue, popup, row.place, area, 96), row.expected) << row.name;
  // A popup off the work area holds by the centre rule too.
  EXPECT_EQ(queue_spot_hold({1540, 1006, 360, 20}, popup, Placement::BottomRight, {3000, 0, 100, 100}, 96).x.past_margin,
            false);
}

TEST(PlacingGeometryTest, TheListMarginIsTheSmallestRoomOverTheMonitors) {
  EXPECT_EQ(placing_rows_shown(0), 1u);
  EXPECT_EQ(placing_rows_shown(9), 5u);
  EXPECT_EQ(placing_queue_height_dip(1), 118);
  EXPECT_EQ(placing_queue_height_dip(3), 184);
  EXPECT_EQ(placing_queue_height_dip(5), 264);
  struct Row {
    const char* name;
    std::uint32_t queue_shown;
    std::vector<WorkAreaHeight> monitors;
    std::uint32_t margin;
  };
  const Row rows[] = {
      {"none listed", 3, {}, 384},
      {"none listed, no rows", 0, {}, 384},
      {"a tall monitor: at most 384", 3, {{2160, 96}}, 384},
      {"no rows count as one: (1040 - 118) / 2 = 461, held at 384", 0, {{1040, 96}}, 384},
      {"nine rows count as five: (1040 - 264) / 2 = 388, held at 384", 9, {{1040, 96}}, 384},
      {"a low one: (768 - 184) / 2 = 292", 3, {{768, 96}}, 292},
      {"the smallest of two, at 144 DPI: (933.3 - 184) / 2 = 374.6, down to 372", 3, {{1040, 96}, {1400, 144}}, 372},
      {"at 120 DPI: (800 - 264) / 2 = 268", 9, {{1000, 120}, {2160, 96}}, 268},
      {"a DPI of 0 counts as 96: (700 - 118) / 2 = 291, down to 288", 0, {{700, 0}}, 288},
      {"no room: 0", 3, {{100, 96}}, 0},
      {"exactly the card: 0", 3, {{184, 96}}, 0},
  };
  for (const Row& row : rows) {
    const std::uint32_t margin = placing_list_margin(row.monitors, placing_rows_shown(row.queue_shown));
    EXPECT_EQ(margin, row.margin) << row.name;
    EXPECT_EQ(margin % 4, 0u) << row.name;
  }
}

}  // namespace
}  // namespace qm::core
