#include "core/placement/popup_resize.h"

#include <gtest/gtest.h>

namespace qm::core {
namespace {

TEST(PopupResizedRect, TheSizeKeepsToTheMonitorAndTheCornerMovesOnlyToStayInside) {
  auto monitor = [](ScreenRect work_area, std::uint32_t dpi) {
    MonitorContext m;
    m.work_area = work_area;
    m.dpi = dpi;
    return m;
  };
  const MonitorContext full_hd = monitor({0, 0, 1920, 1040}, 96);
  const MonitorContext scaled = monitor({0, 0, 2880, 1560}, 144);  // 1920 × 1040 DIP
  const MonitorContext narrow = monitor({0, 0, 1600, 900}, 96);
  const MonitorContext tiny = monitor({100, 50, 500, 300}, 96);
  struct Case {
    const char* what;
    std::uint32_t width, height;
    std::int32_t x, y;
    MonitorContext monitor;
    ScreenRect want;
  };
  const Case cases[] = {
      {"a new height keeps the corner", 420, 500, 300, 200, full_hd, {300, 200, 420, 500}},
      {"at 144 DPI in pixels", 420, 500, 450, 300, scaled, {450, 300, 630, 750}},
      {"half the work area at most", 2000, 480, 0, 0, narrow, {8, 8, 800, 480}},
      {"at least 400 x 220", 100, 100, 20, 20, full_hd, {20, 20, 400, 220}},
      {"moved up to stay inside", 420, 900, 300, 600, full_hd, {300, 132, 420, 900}},
      {"the room's height at most", 420, 5000, 300, 600, full_hd, {300, 8, 420, 1024}},
      {"a room smaller than the least size", 420, 500, 100, 50, tiny, {108, 58, 400, 284}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(popup_resized_rect(c.width, c.height, c.x, c.y, c.monitor), c.want) << c.what;
}

}  // namespace
}  // namespace qm::core
