#include "core/placement/queue_placement.h"

#include <gtest/gtest.h>

namespace qm::core {
namespace {

constexpr ScreenRect kWork{0, 0, 1920, 1040};
constexpr std::int32_t kWidth = 400, kHeight = 156, kFull = 264;

PopupAxisHold axis(PopupAxisRule rule, std::uint32_t share = 0, std::int32_t dip = 0) { return {rule, share, dip}; }
QueuePopupSpot dragged(PopupAxisHold x, PopupAxisHold y) { return QueueSpotDragged{x, y}; }
QueuePopupSpot named(QueuePlace place) { return QueueSpotPlace{place}; }

TEST(QueuePlacementTest, AnAbsentSpotAndAboveBothPlaceAutomatically) {
  struct Row {
    const char* what;
    ScreenRect popup;
    ScreenRect expected;
  };
  const Row rows[] = {
      {"room above", {700, 400, 400, 500}, {700, 400 - 6 - kHeight, kWidth, kHeight}},
      {"no room above: below", {700, 100, 400, 500}, {700, 606, kWidth, kHeight}},
  };
  for (const auto& row : rows) {
    for (const auto& spot : {std::optional<QueuePopupSpot>{}, std::optional{named(QueuePlace::Above)}}) {
      EXPECT_EQ(place_beside_popup(spot, row.popup, kWork, kWidth, kHeight, kFull, 96, std::nullopt), row.expected)
          << row.what;
    }
  }
}

TEST(QueuePlacementTest, ADraggedBeforeSpotSharesTheRoomToTheWorkAreasEdge) {
  const ScreenRect popup{1000, 300, 400, 500};
  struct Row {
    std::uint32_t share;
    std::uint32_t dpi;
    std::int32_t x;
  };
  const Row rows[] = {
      {10000, 96, 0},
      {0, 96, 1000 - kWidth - 6},
      {0, 144, 1000 - kWidth - 9},
      {5000, 96, (1000 - kWidth - 6) / 2},
      {65000, 96, 0},  // edited by hand: counts as 10000
  };
  for (const auto& row : rows) {
    const auto r = place_beside_popup(dragged(axis(PopupAxisRule::Before, row.share), axis(PopupAxisRule::Start)),
                                      popup, kWork, kWidth, kHeight, kFull, row.dpi, std::nullopt);
    EXPECT_EQ(r.x, row.x) << row.share << " at " << row.dpi;
    EXPECT_EQ(r.y, 300) << row.share;
  }
}

TEST(QueuePlacementTest, ARightTopSpotWithoutRoomOnTheRightGoesAboveOrBelowAlignedRight) {
  const ScreenRect near_right{1500, 400, 400, 500};
  EXPECT_EQ(place_beside_popup(named(QueuePlace::RightTop), near_right, kWork, kWidth, kHeight, kFull, 96,
                               std::nullopt),
            (ScreenRect{1500, 400 - 6 - kHeight, kWidth, kHeight}));
  // A narrower card aligned with the popup's right edge; no room above: below.
  const ScreenRect high{1500, 50, 400, 500};
  EXPECT_EQ(place_beside_popup(named(QueuePlace::RightTop), high, kWork, 360, kHeight, kFull, 96, std::nullopt),
            (ScreenRect{1540, 556, 360, kHeight}));
  // With room on the right the spot holds.
  const ScreenRect middle{700, 400, 400, 500};
  EXPECT_EQ(place_beside_popup(named(QueuePlace::RightTop), middle, kWork, kWidth, kHeight, kFull, 96, std::nullopt),
            (ScreenRect{1106, 400, kWidth, kHeight}));
}

TEST(QueuePlacementTest, ASpotThatLeavesTheScreenVerticallyFlipsToTheOtherSide) {
  // Below the popup, but the popup stands at the bottom: the card goes above it.
  const ScreenRect low{700, 700, 400, 300};
  EXPECT_EQ(place_beside_popup(named(QueuePlace::Below), low, kWork, kWidth, kHeight, kFull, 96, std::nullopt),
            (ScreenRect{700, 700 - 6 - kHeight, kWidth, kHeight}));
}

TEST(QueuePlacementTest, ACardThatFitsNowhereCoversThePopupLeast) {
  const ScreenRect tiny_work{0, 0, 500, 500};
  const ScreenRect popup{50, 50, 400, 400};
  const auto r = place_beside_popup(std::nullopt, popup, tiny_work, 400, 100, 118, 96, std::nullopt);
  EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 500 && r.y + r.height <= 500);
  EXPECT_EQ(r, (ScreenRect{50, 400, 400, 100}));  // below, kept inside: 50 px over the popup
}

TEST(QueuePlacementTest, TheCaretStaysClear) {
  const ScreenRect popup{700, 400, 400, 400};
  const ScreenRect caret{720, 300, 2, 18};  // above the popup, where the card would go
  EXPECT_EQ(auto_beside_popup(popup, kWork, kWidth, kHeight, 6, caret), (ScreenRect{700, 806, kWidth, kHeight}));
  // A caret off the work area does not count.
  EXPECT_EQ(auto_beside_popup(popup, kWork, kWidth, kHeight, 6, ScreenRect{-500, 300, 2, 18}).y, 400 - 6 - kHeight);
  // Neither above nor below keeps it clear: the side with more room.
  const ScreenRect tall{300, 0, 400, 1040};
  EXPECT_EQ(auto_beside_popup(tall, kWork, kWidth, kHeight, 6, std::nullopt), (ScreenRect{706, 0, kWidth, kHeight}));
}

TEST(QueuePlacementTest, TheWidthIsAtLeast360DipUnlessTheWorkAreaIsNarrower) {
  struct Row {
    std::int64_t base;
    std::int32_t work;
    std::uint32_t dpi;
    std::int32_t width;
  };
  const Row rows[] = {
      {300, 1920, 96, 360}, {300, 1920, 192, 720}, {500, 1920, 96, 500},
      {500, 320, 96, 320},  {500, -5, 96, 0},      {std::int64_t{1} << 40, 1920, 96, 1920},
  };
  for (const auto& row : rows) EXPECT_EQ(queue_window_width(row.base, row.work, row.dpi), row.width) << row.base;
  EXPECT_EQ(would_be_popup_width(1920, 96, std::nullopt, {}), 400);
  EXPECT_EQ(would_be_popup_width(1920, 96, 700, {7, 0, 7, 0}), 700 - 14);
  EXPECT_EQ(would_be_popup_width(1000, 96, 900, {}), 500);  // half the work area
  EXPECT_EQ(would_be_popup_width(1920, 0, 100, {}), 400);
}

TEST(QueuePlacementTest, HeightsFollowTheRows) {
  EXPECT_EQ(queue_card_height_dip(0, false), 76);
  EXPECT_EQ(queue_card_height_dip(3, true), 3 * 40 + 36 + 28);
  EXPECT_EQ(queue_full_card_height(0, 96), 118);
  EXPECT_EQ(queue_full_card_height(9, 96), 264);  // at most 5 rows
  EXPECT_EQ(queue_full_card_height(2, 144), 216);
}

TEST(QueuePlacementTest, OwnPlacesStayOnTheWorkArea) {
  const ScreenRect work{1920, 0, 1280, 1000};
  EXPECT_EQ(own_place_rect(work, 96, 100, 200, 400, 150), (ScreenRect{2020, 200, 400, 150}));
  EXPECT_EQ(own_place_rect(work, 144, 100, 200, 400, 150), (ScreenRect{2070, 300, 400, 150}));
  EXPECT_EQ(own_place_rect(work, 96, 5000, -80, 400, 150), (ScreenRect{2800, 0, 400, 150}));
  // A card wider than the work area keeps to its left edge.
  EXPECT_EQ(own_place_rect(work, 96, 50, 0, 2000, 150).x, 1920);

  QueueSpotHold from_end{{AxisOrigin::End, 10, true}, {AxisOrigin::Start, 20, false}, false};
  for (std::uint32_t dpi : {96u, 144u, 192u}) {  // the margin is 8 pixels at any DPI
    const auto with = own_held_rect(work, dpi, from_end, 400, 150);
    from_end.x.past_margin = false;
    const auto without = own_held_rect(work, dpi, from_end, 400, 150);
    from_end.x.past_margin = true;
    EXPECT_EQ(without.x - with.x, 8) << dpi;
    EXPECT_EQ(without.x, 1920 + 1280 - scale_dip(10, dpi) - 400) << dpi;
  }
  const QueueSpotHold centred{{AxisOrigin::Center, 0, false}, {AxisOrigin::End, 0, false}, true};
  EXPECT_EQ(own_held_rect(work, 96, centred, 400, 150), (ScreenRect{2560, 850, 400, 150}));
}

TEST(QueuePlacementTest, AnOwnCardStandsAtItsTileOrItsCustomPosition) {
  MonitorContext monitor;
  monitor.work_area = {0, 0, 1920, 1040};
  const FrameInsets frame{7, 0, 7, 7};
  const auto own = [&](Placement placement, std::optional<CustomPopupPosition> position = std::nullopt,
                       std::optional<QueueSpotHold> hold = std::nullopt) {
    return queue_own_rect(monitor, placement, position, hold, 400, 184, frame);
  };
  // A tile places the card as the popup with its frame, 8 DIP from the edges, the frame taken off.
  EXPECT_EQ(own(Placement::TopLeft), (ScreenRect{8 + 7, 8, 400, 184}));
  const ScreenRect bottom_right = own(Placement::BottomRight);
  EXPECT_EQ(bottom_right, (ScreenRect{1920 - 8 - 7 - 400, 1040 - 8 - 7 - 184, 400, 184}));
  // What is no tile stands at the bottom right: the cursor, the focus, custom without a position.
  for (Placement placement : {Placement::Cursor, Placement::Focus, Placement::Custom})
    EXPECT_EQ(own(placement), bottom_right) << static_cast<int>(placement);
  CustomPopupPosition at;
  at.dip_x = 100;
  at.dip_y = 200;
  EXPECT_EQ(own(Placement::Custom, at), own_place_rect(monitor.work_area, 96, 100, 200, 400, 184));
  const QueueSpotHold held{{AxisOrigin::End, 10, true}, {AxisOrigin::Start, 20, false}, false};
  EXPECT_EQ(own(Placement::Custom, at, held), own_held_rect(monitor.work_area, 96, held, 400, 184));
  // A position only counts for a custom placement.
  EXPECT_EQ(own(Placement::TopLeft, at, held), own(Placement::TopLeft));
  // A DPI of 0 counts as 96.
  monitor.dpi = 0;
  EXPECT_EQ(own(Placement::TopLeft), (ScreenRect{8 + 7, 8, 400, 184}));
}

TEST(QueuePlacementTest, TheTrayCornerKeepsAMarginAndThePopupsFrame) {
  EXPECT_EQ(queue_tray_corner_rect(kWork, 96, 400, 156, {7, 0, 7, 7}), (ScreenRect{1920 - 400 - 8 - 7, 1040 - 156 - 8 - 7, 400, 156}));
  EXPECT_EQ(queue_tray_corner_rect({0, 0, 300, 100}, 96, 400, 156, {}), (ScreenRect{0, 0, 400, 156}));
}

TEST(QueuePlacementTest, TheCaseFollowsTheStoredPlaceTheSettingAndThePopup) {
  using C = QueuePlaceCase;
  struct Row {
    const char* what;
    QueuePlaceChoice choice;
    QueuePlaceCase expected;
  };
  const Row rows[] = {
      {"a dragged place wins", {true, QueuePlacement::Popup, true, false, true, false}, C::OwnPlace},
      {"own placement", {false, QueuePlacement::Own, true, false, true, false}, C::OwnPlacement},
      {"beside the open popup", {false, QueuePlacement::Popup, true, false, true, false}, C::BesidePopup},
      {"open popup without a rectangle", {false, QueuePlacement::Popup, true, false, false, false}, C::TrayCorner},
      {"pinned beside the would-be popup", {false, QueuePlacement::Popup, false, true, false, true}, C::BesideWouldBePopup},
      // A popup placed at the cursor or the caret has no would-be place.
      {"pinned, popup at the cursor", {false, QueuePlacement::Popup, false, true, false, false}, C::TrayCorner},
  };
  for (const Row& row : rows) EXPECT_EQ(choose_queue_place_case(row.choice), row.expected) << row.what;
}

}  // namespace
}  // namespace qm::core
