#include "core/placement/screen_geometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace qm::core {
namespace {

constexpr std::int32_t kGeometryMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kGeometryMin32 = std::numeric_limits<std::int32_t>::min();

TEST(ScreenGeometryTest, DipLengthsScaleRoundingHalfAwayFromZeroAndSaturate) {
  struct Row {
    double dip;
    std::uint32_t dpi;
    std::int32_t pixels;
  };
  const Row rows[] = {
      {400, 144, 600},  {530, 144, 795},   {530, 120, 663},   {400, 0, 400},       {1.5, 96, 2},
      {-1.5, 96, -2},   {2.5, 96, 3},      {6, 144, 9},       {std::nan(""), 144, 0}, {1e12, 96, kGeometryMax32},
      {-1e300, 96, kGeometryMin32}, {std::numeric_limits<double>::infinity(), 96, kGeometryMax32},
  };
  for (const Row& row : rows) EXPECT_EQ(scale_dip(row.dip, row.dpi), row.pixels) << row.dip << " at " << row.dpi;
}

TEST(ScreenGeometryTest, IntersectionNeedsAPositiveOverlap) {
  struct Row {
    ScreenRect a, b;
    std::optional<ScreenRect> overlap;
  };
  const Row rows[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, ScreenRect{5, 5, 5, 5}},
      {{0, 0, 10, 10}, {10, 0, 10, 10}, std::nullopt},  // touching at an edge
      {{0, 0, 10, 10}, {0, 10, 10, 10}, std::nullopt},
      {{0, 0, 10, 10}, {20, 20, 5, 5}, std::nullopt},
      {{0, 0, 10, 10}, {2, 2, 0, 5}, std::nullopt},
      {{-100, -100, 50, 50}, {-80, -90, 100, 10}, ScreenRect{-80, -90, 30, 10}},
      {{kGeometryMax32 - 10, 0, kGeometryMax32, 10}, {kGeometryMax32 - 5, 0, 100, 10}, ScreenRect{kGeometryMax32 - 5, 0, 100, 10}},
  };
  for (const Row& row : rows) EXPECT_EQ(intersect_rect(row.a, row.b), row.overlap);
}

}  // namespace
}  // namespace qm::core
