#include "core/placement/tray_corner.h"

#include <gtest/gtest.h>

namespace qm::core {
namespace {

constexpr ScreenRect kTrayTestWork{0, 0, 1920, 1080};

TEST(TrayCornerTest, AnOverlappingTaskbarNarrowsTheWorkArea) {
  struct Row {
    TaskbarSide side;
    ScreenRect taskbar;
    ScreenRect expected;
  };
  const Row rows[] = {
      {TaskbarSide::kLeft, {0, 0, 48, 1080}, {48, 0, 1872, 1080}},
      {TaskbarSide::kTop, {0, 0, 1920, 40}, {0, 40, 1920, 1040}},
      {TaskbarSide::kRight, {1872, 0, 48, 1080}, {0, 0, 1872, 1080}},
      {TaskbarSide::kBottom, {0, 1040, 1920, 40}, {0, 0, 1920, 1040}},
      {TaskbarSide::kBottom, {1920, 1040, 1920, 40}, kTrayTestWork},  // on another monitor
      {TaskbarSide::kLeft, {0, 0, 3000, 1080}, {3000, 0, 0, 1080}},
      {TaskbarSide::kTop, {0, -10, 1920, 2000}, {0, 1990, 1920, 0}},
  };
  for (const Row& row : rows) EXPECT_EQ(narrow_by_taskbar(kTrayTestWork, row.side, row.taskbar), row.expected);
}

TEST(TrayCornerTest, ThePointPicksTheCornerByTheCentreLines) {
  struct Row {
    std::int32_t x, y;
    Corner corner;
  };
  const Row rows[] = {
      {10, 10, Corner::kTopLeft},      {1900, 10, Corner::kTopRight},   {10, 1070, Corner::kBottomLeft},
      {1900, 1070, Corner::kBottomRight}, {960, 540, Corner::kBottomRight}, {959, 539, Corner::kTopLeft},
  };
  for (const Row& row : rows) EXPECT_EQ(corner_of_point(kTrayTestWork, row.x, row.y), row.corner) << row.x << "," << row.y;
  EXPECT_EQ(corner_of_point({0, 0, 5, 5}, 2, 3), Corner::kBottomLeft);  // 2*2 < 5, 2*3 >= 5
}

}  // namespace
}  // namespace qm::core
