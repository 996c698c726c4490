#include "core/placement/placing_session.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/placement/placing_geometry.h"

namespace qm::core {
namespace {

// A screen of fixed monitors; the popup opens at a fixed rectangle of the asked size.
struct FakeMonitor {
  ScreenRect bounds, work_area;
  std::uint32_t dpi = 96;
};
struct FakeScreen {
  std::vector<FakeMonitor> monitors{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}};
  std::optional<ScreenRect> tile;  // where popup_rect_for_choice answers; none: an error

  PlacingScreen screen() const {
    PlacingScreen s;
    s.monitor_for_rect = [this](const ScreenRect& r) -> std::expected<PlacingMonitor, std::string> {
      if (monitors.empty()) return std::unexpected(std::string("no monitor near the rectangle"));
      const std::int64_t cx = r.x + r.width / 2, cy = r.y + r.height / 2;
      for (const FakeMonitor& m : monitors)
        if (cx >= m.bounds.x && cx < right_of(m.bounds) && cy >= m.bounds.y && cy < bottom_of(m.bounds))
          return PlacingMonitor{m.work_area, m.dpi};
      return PlacingMonitor{monitors.front().work_area, monitors.front().dpi};
    };
    s.list_monitors = [this] {
      std::vector<MonitorArea> areas;
      for (const FakeMonitor& m : monitors) areas.push_back({m.bounds, m.work_area});
      return areas;
    };
    s.popup_rect_for_choice = [this](Placement, const MonitorSelection&,
                                      std::optional<PopupDipSize> size) -> std::expected<ScreenRect, std::string> {
      if (!tile) return std::unexpected(std::string("no tile"));
      ScreenRect r = *tile;
      if (size) {
        r.x = right_of(r) - static_cast<std::int32_t>(size->first);  // a bottom-right tile grows to the top left
        r.y = bottom_of(r) - static_cast<std::int32_t>(size->second);
        r.width = static_cast<std::int32_t>(size->first);
        r.height = static_cast<std::int32_t>(size->second);
      }
      return r;
    };
    return s;
  }
};

PlacingSession own_queue_session(ScreenRect popup, ScreenRect queue) {
  PlacingSession s;
  s.queue_part = true;
  s.queue_at_popup = false;
  s.popup_home = s.popup_shown = popup;
  s.queue_home = s.queue_shown = queue;
  s.rows_shown = 3;
  s.gap = 6;
  return s;
}

TEST(PlacingSessionTest, AQueueWindowAtThePopupWithNoSpotSitsAboveIt) {
  const FakeScreen fake;
  auto rect = queue_window_size(fake.screen(), std::nullopt, {700, 500, 400, 500}, 3);
  ASSERT_TRUE(rect.has_value());
  EXPECT_EQ(*rect, (ScreenRect{700, 310, 400, 184}));  // 360 DIP at least, as wide as the popup; gap 6
  PlacingSession s;
  s.queue_part = true;
  EXPECT_EQ(build_placing_state(fake.screen(), s, false).queue, (PlacingQueueView{true, "above"}));
  s.queue_spot = QueueSpotPlace{QueuePlace::LeftBottom};
  EXPECT_EQ(build_placing_state(fake.screen(), s, false).queue->spot, "leftBottom");
  s.queue_spot = QueueSpotDragged{};
  EXPECT_EQ(build_placing_state(fake.screen(), s, false).queue->spot, "custom");
}

TEST(PlacingSessionTest, AnOwnPlacedQueueWindowFollowsThePopupsWidth) {
  const FakeScreen fake;
  struct Row {
    const char* name;
    ScreenRect queue, new_popup;
    ScreenRect shown;
  };
  const Row rows[] = {
      // Wholly left of the popup: the right edge stays.
      {"left of the popup keeps its right edge", {100, 100, 400, 184}, {1000, 500, 500, 500}, {0, 100, 500, 184}},
      {"right of the popup keeps its left edge", {1200, 100, 400, 184}, {600, 500, 500, 500}, {1200, 100, 500, 184}},
      {"never below 360 DIP", {1200, 100, 400, 184}, {600, 500, 200, 500}, {1200, 100, 360, 184}},
      {"kept in the work area", {1600, 100, 300, 184}, {600, 500, 500, 500}, {1420, 100, 500, 184}},
      {"moved out of the popup's way", {700, 400, 400, 184}, {600, 500, 500, 500}, {700, 310, 500, 184}},
  };
  for (const Row& row : rows) {
    const PlacingSession s = own_queue_session({600, 500, 400, 500}, row.queue);
    auto got = queue_rects_for_popup(fake.screen(), s, row.new_popup, false);
    ASSERT_TRUE(got.has_value()) << row.name;
    EXPECT_TRUE(got->changed) << row.name;
    EXPECT_EQ(got->shown.width, row.shown.width) << row.name;
    EXPECT_EQ(got->shown.x, row.shown.x) << row.name;
  }
}

TEST(PlacingSessionTest, StrictRefusesWhenNoPlaceIsLeftForTheQueueWindow) {
  FakeScreen fake;
  fake.monitors = {{{0, 0, 1000, 700}, {0, 0, 1000, 700}, 96}};
  const PlacingSession s = own_queue_session({0, 0, 1000, 600}, {0, 100, 400, 184});
  const ScreenRect whole{0, 0, 1000, 700};
  auto strict = queue_rects_for_popup(fake.screen(), s, whole, true);
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error(), "no place is left for the queue window");
  EXPECT_TRUE(queue_rects_for_popup(fake.screen(), s, whole, false).has_value());
  fake.monitors.clear();
  EXPECT_EQ(queue_rects_for_popup(fake.screen(), s, whole, false).error(), "no monitor near the rectangle");
}

TEST(PlacingSessionTest, KeepingPartsApartMovesTheFollowerOutOfTheLeadersWay) {
  const FakeScreen fake;
  PlacingSession s = own_queue_session({600, 500, 400, 500}, {700, 700, 400, 184});
  keep_placing_parts_apart(fake.screen(), s);
  EXPECT_EQ(s.popup_shown, s.popup_home);
  EXPECT_FALSE(rects_touch(s.queue_shown, grown_rect(s.popup_shown, s.gap)));
  EXPECT_EQ(s.queue_home, (ScreenRect{700, 700, 400, 184}));  // pushed aside, not moved home
  // The queue window moved last leads: the popup steps aside.
  s = own_queue_session({600, 500, 400, 500}, {700, 700, 400, 184});
  s.queue_moved_last = true;
  keep_placing_parts_apart(fake.screen(), s);
  EXPECT_EQ(s.queue_shown, s.queue_home);
  EXPECT_FALSE(rects_touch(s.popup_shown, grown_rect(s.queue_shown, s.gap)));
  EXPECT_EQ(s.gap, 6);
}

TEST(PlacingSessionTest, SettingThePopupRectFollowsHomeAndLetsAPushedQueueGoHome) {
  FakeScreen fake;
  fake.tile = ScreenRect{1500, 500, 400, 500};
  // A popup pushed off its home is given a new size: its tile answers the new home.
  PlacingSession s = own_queue_session({1500, 500, 400, 500}, {100, 100, 400, 184});
  s.popup_place = Placement::BottomRight;
  s.popup_shown = {1400, 500, 400, 500};
  ASSERT_TRUE(set_popup_rect(fake.screen(), s, {1400, 500, 300, 400}, true));
  EXPECT_EQ(s.popup_home, (ScreenRect{1600, 600, 300, 400}));
  EXPECT_EQ(s.popup_shown, s.popup_home);  // nothing in the way: it goes home
  EXPECT_TRUE(s.changed);
  // A queue window pushed off its home goes home once the popup leaves it free.
  s = own_queue_session({600, 500, 400, 500}, {600, 100, 400, 184});
  s.queue_shown = {600, 50, 400, 184};
  ASSERT_TRUE(set_popup_rect(fake.screen(), s, {1000, 500, 400, 500}, true));
  EXPECT_EQ(s.queue_shown, s.queue_home);
  // An error of the queue rectangles changes nothing.
  fake.monitors.clear();
  const PlacingSession before = s;
  EXPECT_FALSE(set_popup_rect(fake.screen(), s, {0, 0, 10, 10}, true));
  EXPECT_EQ(s.popup_shown, before.popup_shown);
}

TEST(PlacingSessionTest, TheStateNamesWhatThePageShows) {
  const FakeScreen fake;
  struct Row {
    const char* name;
    PlacingMode mode;
    bool fallback_is_place, moved_freely, shifted;
    Placement popup;
    std::optional<Placement> fallback;
  };
  const Row rows[] = {
      {"a tile", PlacingMode::Place, false, false, false, Placement::TopRight, std::nullopt},
      {"a dragged popup is custom", PlacingMode::Place, false, true, true, Placement::Custom, std::nullopt},
      {"dragged but back home", PlacingMode::Place, false, true, false, Placement::TopRight, std::nullopt},
      {"cursor mode", PlacingMode::Cursor, false, true, true, Placement::Cursor, std::nullopt},
      {"focus with the cursor", PlacingMode::Focus, false, false, false, Placement::Focus, Placement::Cursor},
      {"focus with a custom place", PlacingMode::Focus, true, true, true, Placement::Focus, Placement::Custom},
  };
  for (const Row& row : rows) {
    PlacingSession s;
    s.popup_mode = row.mode;
    s.popup_place = Placement::TopRight;
    s.fallback_is_place = row.fallback_is_place;
    s.popup_moved_freely = row.moved_freely;
    s.popup_home = {100, 100, 400, 500};
    s.popup_shown = row.shifted ? ScreenRect{120, 100, 400, 500} : s.popup_home;
    const PlacingState state = build_placing_state(fake.screen(), s, false);
    EXPECT_EQ(state.popup, row.popup) << row.name;
    EXPECT_EQ(state.popup_fallback, row.fallback) << row.name;
    EXPECT_FALSE(state.queue.has_value()) << row.name;
    EXPECT_FALSE(state.queue_list.has_value()) << row.name;
  }
}

TEST(PlacingSessionTest, TheQueueListRoomIsMeasuredInDipOnTheQueuesMonitor) {
  FakeScreen fake;
  fake.monitors = {{{0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 144}};
  PlacingSession s = own_queue_session({100, 100, 600, 750}, {1200, 150, 540, 276});
  s.list_margin = 200;
  s.queue_own_placement = Placement::BottomLeft;
  const PlacingState state = build_placing_state(fake.screen(), s, true);
  EXPECT_EQ(state.queue, (PlacingQueueView{false, "bottomLeft"}));
  // 150 px above is 100 DIP; below 1560 - 426 = 1134 px is 756 DIP, held at the margin.
  EXPECT_EQ(state.queue_list, (PlacingListRoom{200, 100, 200}));
  // An own queue window the popup's drag pushed aside reads "custom".
  s.popup_moved_freely = true;
  s.queue_shown.x += 4;
  EXPECT_EQ(build_placing_state(fake.screen(), s, true).queue->spot, "custom");
  s.queue_shown.x -= 1;  // within 2 DIP (3 px) of home
  EXPECT_EQ(build_placing_state(fake.screen(), s, true).queue->spot, "bottomLeft");
}

}  // namespace
}  // namespace qm::core
