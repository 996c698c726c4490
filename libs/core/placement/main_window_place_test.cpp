#include "core/placement/main_window_place.h"

#include <vector>

#include <gtest/gtest.h>

namespace qm::core {
namespace {

const MonitorArea kLeft{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
const MonitorArea kRight{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}};

TEST(TitleBarOnAMonitorTest, NeedsHundredPixelsAcrossAndTheWholeFortyRowBand) {
  struct Row {
    const char* what;
    ScreenRect window;
    bool on_screen;
  } rows[] = {
      {"in the middle", {400, 300, 1000, 700}, true},
      {"100 px across at the right edge", {4380, 300, 1000, 700}, true},
      {"99 px across at the right edge", {4381, 300, 1000, 700}, false},
      {"100 px across at the left edge", {-900, 300, 1000, 700}, true},
      {"99 px across at the left edge", {-901, 300, 1000, 700}, false},
      {"title band whole at the bottom", {400, 1040, 1000, 700}, true},
      {"39 rows of the band on screen", {400, 1041, 1000, 700}, false},
      {"band above the screen by one row", {400, -1, 1000, 700}, false},
      {"on the second monitor only", {3000, 1300, 800, 600}, true},
      {"below the second monitor's top band", {3000, 1401, 800, 600}, false},
      {"straddling both, enough on one", {1800, 100, 1000, 700}, true},
      {"far away", {-20000, -20000, 1000, 700}, false},
      {"no width", {400, 300, 0, 700}, false},
  };
  const std::vector<MonitorArea> monitors = {kLeft, kRight};
  for (const Row& row : rows) EXPECT_EQ(title_bar_on_a_monitor(row.window, monitors), row.on_screen) << row.what;
  EXPECT_FALSE(title_bar_on_a_monitor({400, 300, 1000, 700}, {})) << "no monitors";
}

TEST(CentredInTest, KeepsTheSizeAndCentres) {
  EXPECT_EQ(centred_in({-5000, 9000, 1000, 700}, kLeft.work_area), (ScreenRect{460, 170, 1000, 700}));
  EXPECT_EQ(centred_in({0, 0, 3000, 2000}, kLeft.work_area), (ScreenRect{-540, -480, 3000, 2000}));
  EXPECT_EQ(centred_in({0, 0, 800, 600}, kRight.work_area), (ScreenRect{2800, 400, 800, 600}));
}

}  // namespace
}  // namespace qm::core
