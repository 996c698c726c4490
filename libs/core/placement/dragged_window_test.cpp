#include "core/placement/dragged_window.h"

#include <vector>

#include <gtest/gtest.h>

namespace qm::core {
namespace {

constexpr MonitorArea kDragPrimary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
constexpr MonitorArea kDragRight{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}};
// Below the primary monitor with a gap, so a pointer in the gap lies on neither.
constexpr MonitorArea kDragBelow{{0, 1201, 1920, 1080}, {0, 1201, 1920, 1080}};
constexpr FrameInsets kDragInsets{7, 0, 7, 7};

TEST(DraggedWindowTest, TheWindowFollowsThePointerAndItsVisibleFrameStaysInTheWorkArea) {
  struct Row {
    const char* name;
    std::vector<MonitorArea> monitors;
    std::int32_t x, y;
    GrabPoint grab;
    std::optional<ScreenRect> expected;
  };
  const Row rows[] = {
      {"held by the caption", {kDragPrimary, kDragRight}, 1000, 500, {0.5, 0.1}, ScreenRect{800, 470, 400, 300}},
      {"into the bottom right corner", {kDragPrimary, kDragRight}, 1910, 1035, {0, 0}, ScreenRect{1527, 747, 400, 300}},
      {"past the left edge", {kDragPrimary, kDragRight}, 5, 10, {1, 0}, ScreenRect{-7, 10, 400, 300}},
      {"onto the right monitor", {kDragPrimary, kDragRight}, 2000, 100, {0.5, 0}, ScreenRect{1913, 100, 400, 300}},
      {"nearer the primary monitor", {kDragPrimary, kDragBelow}, 100, 1130, {0, 0}, ScreenRect{100, 747, 400, 300}},
      {"equally near: the earlier one", {kDragPrimary, kDragBelow}, 100, 1140, {0, 0}, ScreenRect{100, 747, 400, 300}},
      {"equally near, other order", {kDragBelow, kDragPrimary}, 100, 1140, {0, 0}, ScreenRect{100, 1201, 400, 300}},
      {"off the only monitor", {kDragPrimary}, -5000, -5000, {0, 0}, ScreenRect{-7, 0, 400, 300}},
      {"no monitors", {}, 0, 0, {0, 0}, std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(place_dragged_window(row.monitors, row.x, row.y, row.grab, 400, 300, kDragInsets), row.expected)
        << row.name;
}

TEST(DraggedWindowTest, ResizingMovesOnlyTheChosenEdgesWithinTheLimits) {
  const ScreenRect rect{100, 100, 400, 300};
  const ScreenRect area{0, 0, 1920, 1040};
  const SizeLimits limits{200, 150, 800, 600};
  struct Row {
    Edges edges;
    std::int32_t dx, dy;
    ScreenRect expected;
  };
  const Row rows[] = {
      {{.right = true}, 50, 0, {100, 100, 450, 300}},
      {{.right = true}, 1000, 0, {100, 100, 800, 300}},
      {{.right = true}, -300, 0, {100, 100, 200, 300}},
      {{.left = true}, -150, 0, {0, 100, 500, 300}},
      {{.left = true}, 250, 0, {300, 100, 200, 300}},
      {{.left = true, .top = true}, 50, 20, {150, 120, 350, 280}},
      {{.bottom = true}, 0, 2000, {100, 100, 400, 600}},
      {{.top = true}, 0, -500, {100, 0, 400, 400}},
      {{}, 70, 70, {100, 100, 400, 300}},
  };
  for (const Row& row : rows) EXPECT_EQ(resize_rect_by_edges(rect, row.edges, row.dx, row.dy, limits, area), row.expected);
}

}  // namespace
}  // namespace qm::core
