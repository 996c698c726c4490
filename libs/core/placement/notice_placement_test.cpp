#include "core/placement/notice_placement.h"

#include <gtest/gtest.h>

namespace qm::core {
namespace {

TrayAnchor anchor_at(ScreenRect work, std::uint32_t dpi, Corner corner = Corner::kBottomRight) {
  MonitorContext context;
  context.work_area = work;
  context.dpi = dpi;
  return {context, corner};
}

constexpr ScreenRect kFullHd{0, 0, 1920, 1040};

TEST(NoticePlacementTest, TheWindowSitsInTheTraysCornerAsWideAsThePopupAllows) {
  struct Row {
    const char* what;
    TrayAnchor anchor;
    std::optional<NoticeWindowSurroundings> around;
    double height;
    NoticeWindowPlace expected;
  };
  const NoticeWindowSurroundings plain{};
  const Row rows[] = {
      {"defaults at 96 DPI", anchor_at(kFullHd, 96), plain, 140, {{1490, 900, 430, 140}, 430, Corner::kBottomRight}},
      {"before start-up finished", anchor_at(kFullHd, 96), std::nullopt, 140,
       {{1490, 900, 430, 140}, 430, Corner::kBottomRight}},
      {"popupWidth 900", anchor_at(kFullHd, 96), NoticeWindowSurroundings{900, {}, {}}, 140,
       {{990, 900, 930, 140}, 930, Corner::kBottomRight}},
      {"popupWidth 1200 is held to half the width", anchor_at(kFullHd, 96), NoticeWindowSurroundings{1200, {}, {}},
       140, {{930, 900, 990, 140}, 990, Corner::kBottomRight}},
      {"popupWidth below 400", anchor_at(kFullHd, 96), NoticeWindowSurroundings{100, {}, {}}, 140,
       {{1490, 900, 430, 140}, 430, Corner::kBottomRight}},
      {"144 DPI", anchor_at({0, 0, 2880, 1560}, 144), plain, 140,
       {{2235, 1350, 645, 210}, 430, Corner::kBottomRight}},
      {"144 DPI before start-up finished: margin 23 px", anchor_at({0, 0, 2880, 1560}, 144), std::nullopt, 140,
       {{2235, 1350, 645, 210}, 430, Corner::kBottomRight}},
      {"DPI 0 counts as 96", anchor_at(kFullHd, 0), plain, 140, {{1490, 900, 430, 140}, 430, Corner::kBottomRight}},
      {"the popup's frame narrows and moves it", anchor_at(kFullHd, 96), NoticeWindowSurroundings{{}, {10, 0, 10, 10}, {}},
       140, {{1507, 897, 410, 140}, 410, Corner::kBottomRight}},
      {"a narrow work area", anchor_at({100, 0, 300, 1040}, 96), plain, 140,
       {{100, 900, 300, 140}, 300, Corner::kBottomRight}},
      {"top left, a reminder window", anchor_at({0, 40, 1920, 1040}, 96, Corner::kTopLeft), plain, 168,
       {{0, 40, 430, 168}, 430, Corner::kTopLeft}},
      {"top right", anchor_at(kFullHd, 96, Corner::kTopRight), plain, 140, {{1490, 0, 430, 140}, 430, Corner::kTopRight}},
      {"bottom left, a work area right of another", anchor_at({1920, 0, 1280, 680}, 96, Corner::kBottomLeft), plain, 140,
       {{1920, 540, 430, 140}, 430, Corner::kBottomLeft}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(notice_window_place(row.anchor, row.around, row.height, toast_card_rect), row.expected) << row.what;
}

TEST(NoticePlacementTest, ACardOverTheQueueWindowMovesByTheSmallestShiftThatFits) {
  struct Row {
    const char* what;
    std::optional<ScreenRect> queue;
    ScreenRect expected;
  };
  const Row rows[] = {
      // Up would be 40 px, left 30 px: left wins; down and right leave the work area.
      {"the shorter of two fitting moves", ScreenRect{1898, 1008, 22, 32}, {1460, 900, 430, 140}},
      {"up, the only one that fits", ScreenRect{1400, 1000, 600, 40}, {1490, 852, 430, 140}},
      {"nothing fits: it stays over the queue window", kFullHd, {1490, 900, 430, 140}},
      {"no overlap", ScreenRect{0, 0, 400, 400}, {1490, 900, 430, 140}},
      {"touching edges do not overlap", ScreenRect{1400, 860, 400, 40}, {1490, 900, 430, 140}},
      {"no visible queue window", std::nullopt, {1490, 900, 430, 140}},
  };
  for (const Row& row : rows) {
    const NoticeWindowSurroundings around{{}, {}, row.queue};
    EXPECT_EQ(notice_window_place(anchor_at(kFullHd, 96), around, 140, toast_card_rect).rect, row.expected) << row.what;
  }
  // Before start-up finished the queue window is not looked at.
  EXPECT_EQ(notice_window_place(anchor_at(kFullHd, 96), std::nullopt, 140, toast_card_rect).rect,
            (ScreenRect{1490, 900, 430, 140}));
}

TEST(NoticePlacementTest, TheReminderCardKeepsClearOfTheQueueByItsCardNotItsWindow) {
  // The card lies 15 DIP inside the window's sides and 33 DIP below its top at the bottom corners:
  // a queue window over the window's transparent margin only is not covered.
  const NoticeWindowSurroundings margin_only{{}, {}, ScreenRect{1490, 1025, 430, 15}};
  EXPECT_EQ(notice_window_place(anchor_at(kFullHd, 96), margin_only, 168, reminder_card_rect).rect,
            (ScreenRect{1490, 872, 430, 168}));
}

TEST(NoticePlacementTest, TheCardsLieInsideTheirWindows) {
  EXPECT_EQ(toast_card_rect(Corner::kTopLeft, 430), (NoticeCardRect{0, 0, 430, 140}));
  EXPECT_EQ(reminder_card_rect(Corner::kTopLeft, 430), (NoticeCardRect{15, 15, 400, 120}));
  EXPECT_EQ(reminder_card_rect(Corner::kTopRight, 430), (NoticeCardRect{15, 15, 400, 120}));
  EXPECT_EQ(reminder_card_rect(Corner::kBottomLeft, 430), (NoticeCardRect{15, 33, 400, 120}));
  EXPECT_EQ(reminder_card_rect(Corner::kBottomRight, 500), (NoticeCardRect{15, 33, 470, 120}));
}

TEST(NoticePlacementTest, ThePickBarIsCentredAtTheTopOfTheWorkArea) {
  struct Row {
    ScreenRect work;
    std::uint32_t dpi;
    ScreenRect expected;
  };
  const Row rows[] = {
      {kFullHd, 120, {580, 0, 760, 120}},
      {kFullHd, 96, {656, 0, 608, 96}},
      {{1920, 40, 1280, 1000}, 0, {2256, 40, 608, 96}},
      {{50, 0, 500, 1040}, 96, {50, 0, 608, 96}},  // narrower than the bar: from the left edge
  };
  for (const Row& row : rows) {
    MonitorContext monitor;
    monitor.work_area = row.work;
    monitor.dpi = row.dpi;
    EXPECT_EQ(pick_bar_area(monitor), row.expected);
  }
}

}  // namespace
}  // namespace qm::core
