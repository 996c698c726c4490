#include "platform/field_scan/scan_pass.h"

#include <gtest/gtest.h>

#include <set>

namespace qm::platform {
namespace {

constexpr std::uint32_t kScanOwnProcess = 77;
const std::vector<MonitorArea> kOneMonitor = {{{0, 0, 1920, 1080}, 96}};

ScanWindow shown(std::uint64_t handle, core::ScreenRect bounds) { return {handle, bounds, 1000, true, false, false, false, false}; }

struct VisibleListTest : ::testing::Test {
  std::vector<VisibleWindow> build(const std::vector<ScanWindow>& inventory) {
    asked.clear();
    return build_visible_list(inventory, kScanOwnProcess, kOneMonitor, [this](std::uint64_t handle) {
      asked.insert(handle);
      return true;
    });
  }
  static std::optional<bool> searchable(const std::vector<VisibleWindow>& list, std::uint64_t handle) {
    for (const VisibleWindow& w : list) {
      if (w.handle == handle) return w.searchable;
    }
    return std::nullopt;
  }
  std::set<std::uint64_t> asked;
};

TEST_F(VisibleListTest, ACoveredWindowIsListedButNotSearchedAndAPartlyCoveredOneIs) {
  const auto list = build({shown(1, {0, 0, 800, 600}), shown(2, {100, 100, 300, 300}), shown(3, {700, 500, 400, 300})});
  EXPECT_EQ(searchable(list, 1), true);
  EXPECT_EQ(searchable(list, 2), false);
  EXPECT_EQ(searchable(list, 3), true);
  EXPECT_EQ(asked, (std::set<std::uint64_t>{1, 3}));
}

TEST_F(VisibleListTest, WindowsThatShowNothingNeitherAreSearchedNorHide) {
  struct Case {
    const char* name;
    ScanWindow above;
    bool listed;
  };
  ScanWindow minimised = shown(1, {0, 0, 800, 600});
  minimised.minimised = true;
  ScanWindow cloaked = shown(1, {0, 0, 800, 600});
  cloaked.cloaked = true;
  ScanWindow transparent = shown(1, {0, 0, 800, 600});
  transparent.transparent = true;
  ScanWindow invisible = shown(1, {0, 0, 800, 600});
  invisible.visible = false;
  ScanWindow own = shown(1, {0, 0, 800, 600});
  own.process_id = kScanOwnProcess;
  const Case cases[] = {
      {"minimised", minimised, false},
      {"cloaked", cloaked, false},
      {"click-through or faded", transparent, false},
      {"invisible", invisible, false},
      {"own", own, false},
      {"no width", shown(1, {0, 0, 0, 600}), false},
      {"off every monitor", shown(1, {-900, 0, 800, 600}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = build({c.above, shown(2, {100, 100, 300, 300})});
    EXPECT_FALSE(searchable(list, 1).has_value());
    EXPECT_EQ(searchable(list, 2), true);
  }
}

TEST_F(VisibleListTest, AHungWindowIsNotSearchedButHidesTheOnesBelow) {
  ScanWindow hung = shown(1, {0, 0, 800, 600});
  hung.hung = true;
  const auto list = build({hung, shown(2, {100, 100, 300, 300})});
  EXPECT_EQ(searchable(list, 1), false);
  EXPECT_EQ(searchable(list, 2), false);
  EXPECT_TRUE(asked.empty());
}

TEST(VisiblePiecesTest, BeyondSixtyFourPiecesAWindowCountsAsVisible) {
  // Small windows down the diagonal split what is left of the target into three more pieces each
  // (21 of them leave 64 pieces, 22 leave 67); a later window then covers it whole.
  const core::ScreenRect target{0, 0, 1000, 1000};
  const auto above_with = [](int holes) {
    std::vector<VisibleWindow> above;
    for (int i = 0; i < holes; ++i) above.push_back({1, {50 + i * 22, 50 + i * 22, 10, 10}, true});
    above.push_back({2, {0, 0, 1000, 1000}, true});
    return above;
  };
  EXPECT_FALSE(has_visible_piece(target, kOneMonitor, above_with(21)));
  EXPECT_TRUE(has_visible_piece(target, kOneMonitor, above_with(22)));
  EXPECT_TRUE(has_visible_piece(target, kOneMonitor, {}));
}

TEST(HoveredWindowTest, OnlyASearchableTopmostWindowUnderTheCursorIsHovered) {
  const std::vector<VisibleWindow> visible = {{1, {0, 0, 100, 100}, false}, {2, {0, 0, 500, 500}, true}};
  EXPECT_EQ(hovered_window(visible, ScanPoint{50, 50}), std::nullopt);
  EXPECT_EQ(hovered_window(visible, ScanPoint{200, 50}), 2u);
  EXPECT_EQ(hovered_window(visible, ScanPoint{600, 50}), std::nullopt);
  EXPECT_EQ(hovered_window(visible, std::nullopt), std::nullopt);
}

TEST(ChooseWindowsTest, TenCandidatesForegroundFirstHoveredNextThenZOrderSixOfThem) {
  std::vector<VisibleWindow> visible;
  for (std::uint64_t h = 1; h <= 10; ++h) visible.push_back({h, {static_cast<std::int32_t>(h) * 10, 0, 5, 5}, true});
  visible.push_back({11, {0, 0, 5, 5}, false});
  EXPECT_EQ(choose_windows(visible, {}, 1, 7u, 4u), (std::vector<std::uint64_t>{7, 4, 1, 2, 3, 5}));
}

// The passes, from 1 to 12, in which a window whose every search times out is searched.
std::vector<std::uint32_t> passes_searched_while_timing_out(bool foreground) {
  const std::vector<VisibleWindow> visible = {{9, {0, 0, 100, 100}, true}};
  WindowSchedules schedules;
  std::vector<std::uint32_t> passes;
  for (std::uint32_t pass = 1; pass <= 12; ++pass) {
    const auto chosen = choose_windows(visible, schedules, pass, foreground ? std::optional<std::uint64_t>(9) : std::nullopt, {});
    if (chosen.empty()) continue;
    passes.push_back(pass);
    update_window_schedule(schedules[9], WindowSearchOutcome::kTimedOut, pass, 500, visible[0].bounds, foreground);
  }
  return passes;
}

TEST(ChooseWindowsTest, TimeOutsOfTheForegroundWindowAreRetriedThreeTimesThenEveryFourthPass) {
  EXPECT_EQ(passes_searched_while_timing_out(true), (std::vector<std::uint32_t>{1, 2, 3, 4, 8, 12}));
  EXPECT_EQ(passes_searched_while_timing_out(false), (std::vector<std::uint32_t>{1, 5, 9}));
}

TEST(ChooseWindowsTest, ASearchedWindowIsSearchedAgainOnlyWhenItMovesOrIsHoveredOrForeground) {
  WindowSchedules schedules;
  const core::ScreenRect bounds{0, 0, 100, 100};
  update_window_schedule(schedules[9], WindowSearchOutcome::kFound, 1, 320, bounds, false);
  EXPECT_EQ(schedules[9].next_pass, 4u);  // two passes back for a 320 ms search
  const std::vector<VisibleWindow> still = {{9, bounds, true}};
  const std::vector<VisibleWindow> moved = {{9, {10, 0, 100, 100}, true}};
  EXPECT_TRUE(choose_windows(moved, schedules, 3, {}, {}).empty());
  EXPECT_TRUE(choose_windows(still, schedules, 4, {}, {}).empty());
  EXPECT_EQ(choose_windows(moved, schedules, 4, {}, {}).size(), 1u);
  EXPECT_EQ(choose_windows(still, schedules, 4, {}, 9u).size(), 1u);
  EXPECT_EQ(choose_windows(still, schedules, 4, 9u, {}).size(), 1u);
}

TEST(WindowScheduleTest, OutcomesSetTheScheduleAsTheTableSays) {
  struct Case {
    const char* name;
    WindowSchedule before;
    WindowSearchOutcome outcome;
    std::uint64_t ms;
    bool searched;
    std::uint32_t misses, retries, next_pass;
  };
  const core::ScreenRect old_rect{1, 1, 5, 5};
  const Case cases[] = {
      {"found, slow", {false, old_rect, 2, 1, 0}, WindowSearchOutcome::kFound, 10'000, true, 0, 0, 14},
      {"not ready", {true, old_rect, 2, 1, 0}, WindowSearchOutcome::kFoundNotReady, 900, false, 0, 2, 11},
      {"not ready a fourth time", {false, old_rect, 0, 3, 0}, WindowSearchOutcome::kFoundNotReady, 149, true, 0, 3, 11},
      {"failed", {false, old_rect, 2, 2, 0}, WindowSearchOutcome::kFailed, 150, true, 0, 2, 12},
      {"timed out", {true, old_rect, 1, 2, 0}, WindowSearchOutcome::kTimedOut, 500, true, 2, 2, 14},
  };
  const core::ScreenRect now_rect{7, 7, 50, 50};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSchedule schedule = c.before;
    update_window_schedule(schedule, c.outcome, 10, c.ms, now_rect, true);
    EXPECT_EQ(schedule.searched, c.searched);
    EXPECT_EQ(schedule.misses, c.misses);
    EXPECT_EQ(schedule.retries, c.retries);
    EXPECT_EQ(schedule.next_pass, c.next_pass);
    if (c.outcome == WindowSearchOutcome::kTimedOut) {
      EXPECT_EQ(schedule.rect, old_rect);
    } else if (c.searched) {
      EXPECT_EQ(schedule.rect, now_rect);
    }
  }
}

}  // namespace
}  // namespace qm::platform
