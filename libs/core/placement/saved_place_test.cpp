#include "core/placement/saved_place.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/placement/placing_geometry.h"

namespace qm::core {
namespace {

// One monitor of 1920 x 1080 with its taskbar below; the popup on the bottom-right tile, the
// queue window above it or at an own place.
const PlacedMonitor kSaveMonitor{std::string("M1"), "\\\\.\\DISPLAY1", {0, 0, 1920, 1040}, 96};
constexpr FrameInsets kSaveInsets{7, 0, 7, 7};
constexpr ScreenRect kSavePopup{1500, 470, 400, 530};
constexpr ScreenRect kSaveQueueAbove{1500, 280, 400, 184};
constexpr ScreenRect kSaveQueueOwn{100, 100, 400, 184};

struct SaveMeasured {
  PopupMeasure popup;
  std::optional<QueueMeasure> queue;
};

// What the windows say when they stand where the session has them.
SaveMeasured save_measured_at(const PlacingSession& s) {
  SaveMeasured m;
  m.popup.where_it_stands =
      position_on_monitor(kSaveMonitor, std::int64_t{s.popup_shown.x} - kSaveInsets.left, std::int64_t{s.popup_shown.y} - kSaveInsets.top);
  m.popup.insets = kSaveInsets;
  m.popup.home_monitor = kSaveMonitor;
  m.popup.size = {static_cast<std::uint32_t>(s.popup_shown.width), static_cast<std::uint32_t>(s.popup_shown.height)};
  if (s.queue_part) m.queue = QueueMeasure{s.queue_shown, kSaveMonitor};
  return m;
}

AppSettings save_saved_after(const PlacingSession& s, const AppSettings& settings) {
  const SaveMeasured m = save_measured_at(s);
  AppSettings out = settings;
  apply_place_to_settings(out, build_saved_place(s, settings, m.popup, m.queue));
  return out;
}

PlacingSession save_session_of(const AppSettings& settings, std::optional<ScreenRect> queue) {
  return new_placing_session(settings, kSavePopup, queue);
}

TEST(SavedPlaceTest, NothingMovedSavesTheSettingsAsTheyWere) {
  const CustomPopupPosition custom = position_on_monitor(kSaveMonitor, 300, 200);
  const SavedMonitor fixed{"M1", "Dell", false};
  const QueueOwnPlace own = queue_own_place(kSaveMonitor, kSaveQueueOwn, kSavePopup, Placement::BottomRight);
  struct Row {
    const char* name;
    std::function<void(AppSettings&)> set;
    std::optional<ScreenRect> queue;
  };
  const Row rows[] = {
      {"the defaults", [](AppSettings&) {}, kSaveQueueAbove},
      {"a tile", [](AppSettings& s) { s.popup_placement = s.popup_own_position = Placement::TopLeft; }, kSaveQueueAbove},
      {"the centre tile", [](AppSettings& s) { s.popup_placement = s.popup_own_position = Placement::Center; }, {}},
      {"custom", [&](AppSettings& s) {
         s.popup_placement = s.popup_own_position = Placement::Custom;
         s.custom_position = custom;
       }, {}},
      {"the cursor", [](AppSettings& s) { s.popup_placement = Placement::Cursor; }, kSaveQueueAbove},
      {"focus with the cursor", [](AppSettings& s) { s.popup_focus_fallback = Placement::Cursor; }, {}},
      {"focus with a custom place", [&](AppSettings& s) {
         s.popup_focus_fallback = s.popup_own_position = Placement::Custom;
         s.custom_position = custom;
       }, {}},
      {"the cursor's monitor", [](AppSettings& s) { s.popup_monitor = MonitorChoice::Cursor; }, {}},
      {"the primary monitor", [](AppSettings& s) { s.popup_monitor = MonitorChoice::Primary; }, {}},
      {"a fixed monitor", [&](AppSettings& s) {
         s.popup_monitor = MonitorChoice::Fixed;
         s.fixed_monitor = fixed;
       }, kSaveQueueAbove},
      {"free with a tile, as stored", [](AppSettings& s) { s.popup_monitor = MonitorChoice::Free; }, {}},
      {"a size", [](AppSettings& s) {
         s.popup_width = 500;
         s.popup_height = 600;
       }, {}},
      {"the queue at a spot", [](AppSettings& s) { s.queue_popup_spot = QueueSpotPlace{QueuePlace::RightTop}; },
       ScreenRect{1500, 470, 360, 184}},
      {"the queue at a dragged spot", [](AppSettings& s) {
         s.queue_popup_spot = QueueSpotDragged{{PopupAxisRule::Before, 2000, 0}, {PopupAxisRule::Start, 0, 12}};
       }, ScreenRect{900, 482, 360, 184}},
      {"the queue at its own tile", [](AppSettings& s) {
         s.queue_placement = QueuePlacement::Own;
         s.queue_own_placement = Placement::TopLeft;
         s.queue_own_monitor = MonitorChoice::Primary;
       }, ScreenRect{8, 8, 400, 184}},
      {"the queue at its own place", [&](AppSettings& s) {
         s.queue_placement = QueuePlacement::Own;
         s.queue_own_placement = Placement::Custom;
         s.queue_own_position = own.position;
         s.queue_own_hold = own.hold;
         s.queue_own_monitor = MonitorChoice::Free;
         s.queue_own_fixed_monitor = fixed;
       }, kSaveQueueOwn},
  };
  for (const Row& row : rows) {
    AppSettings settings = default_settings();
    row.set(settings);
    EXPECT_EQ(save_saved_after(save_session_of(settings, row.queue), settings), settings) << row.name;
  }
}

TEST(SavedPlaceTest, ADraggedPopupKeepsItsTileOnlyBackExactlyOnIt) {
  AppSettings settings = default_settings();
  settings.popup_placement = settings.popup_own_position = Placement::BottomRight;
  struct Row {
    const char* name;
    ScreenRect shown;
    Placement own;
  };
  const Row rows[] = {
      {"back on its tile", kSavePopup, Placement::BottomRight},
      {"one pixel away", {kSavePopup.x - 1, kSavePopup.y, kSavePopup.width, kSavePopup.height}, Placement::Custom},
  };
  for (const Row& row : rows) {
    PlacingSession s = save_session_of(settings, std::nullopt);
    // What a drag leaves: a custom place where the popup was dropped.
    s.popup_place = Placement::Custom;
    s.popup_moved_freely = true;
    s.popup_home = s.popup_shown = row.shown;
    const AppSettings saved = save_saved_after(s, settings);
    EXPECT_EQ(saved.popup_own_position, row.own) << row.name;
    EXPECT_EQ(saved.popup_placement, row.own) << row.name;
    if (row.own == Placement::Custom) {
      ASSERT_TRUE(saved.custom_position) << row.name;
      EXPECT_EQ(saved.custom_position->dip_x, row.shown.x - kSaveInsets.left - kSaveMonitor.work_area.x);
      EXPECT_EQ(saved.custom_position->monitor_id, kSaveMonitor.id);
    } else {
      EXPECT_EQ(saved.custom_position, settings.custom_position) << row.name;
    }
  }
}

TEST(SavedPlaceTest, FreeWithATileSavesTheActiveWindowsMonitor) {
  AppSettings settings = default_settings();
  settings.popup_placement = settings.popup_own_position = Placement::TopRight;
  settings.popup_monitor = MonitorChoice::Free;
  PlacingSession s = save_session_of(settings, std::nullopt);
  s.popup_marked_moved = true;  // a tile chosen anew
  EXPECT_EQ(save_saved_after(s, settings).popup_monitor, MonitorChoice::ActiveWindow);
  // "free" chosen for a custom place stays, with the place where the popup stands.
  s.popup_place = Placement::Custom;
  s.popup_monitor = {MonitorChoice::Free, std::nullopt};
  s.popup_monitor_changed = true;
  const AppSettings custom = save_saved_after(s, settings);
  EXPECT_EQ(custom.popup_monitor, MonitorChoice::Free);
  EXPECT_EQ(custom.popup_own_position, Placement::Custom);
  EXPECT_TRUE(custom.custom_position);
}

TEST(SavedPlaceTest, TheSizeIsWrittenWhenSetAndRemovedWhenReset) {
  AppSettings settings = default_settings();
  settings.popup_width = 500;
  settings.popup_height = 600;
  PlacingSession s = save_session_of(settings, std::nullopt);
  EXPECT_EQ(save_saved_after(s, settings).popup_width, 500u);
  s.changed = true;
  s.popup_home = s.popup_shown = {1300, 300, 600, 700};
  const AppSettings sized = save_saved_after(s, settings);
  EXPECT_EQ(sized.popup_width, 600u);
  EXPECT_EQ(sized.popup_height, 700u);
  s.changed = false;
  s.size_reset = true;
  const AppSettings reset = save_saved_after(s, settings);
  EXPECT_FALSE(reset.popup_width);
  EXPECT_FALSE(reset.popup_height);
}

TEST(SavedPlaceTest, ModesAndTilesChosenInTheModeAreSaved) {
  const AppSettings settings = default_settings();  // focus, falling back to the bottom-right tile
  struct Row {
    const char* name;
    PlacingMode mode;
    bool fallback_is_place;
    Placement place;
    Placement placement, fallback, own;
  };
  const Row rows[] = {
      {"the cursor", PlacingMode::Cursor, true, Placement::BottomRight, Placement::Cursor, Placement::BottomRight,
       Placement::BottomRight},
      {"focus with the cursor", PlacingMode::Focus, false, Placement::BottomRight, Placement::Focus, Placement::Cursor,
       Placement::BottomRight},
      {"a tile", PlacingMode::Place, true, Placement::TopCenter, Placement::TopCenter, Placement::TopCenter,
       Placement::TopCenter},
  };
  for (const Row& row : rows) {
    PlacingSession s = save_session_of(settings, std::nullopt);
    s.popup_mode = row.mode;
    s.fallback_is_place = row.fallback_is_place;
    s.mode_changed = true;
    if (row.place != s.popup_place) {
      s.popup_place = row.place;
      s.popup_marked_moved = true;
    }
    const AppSettings saved = save_saved_after(s, settings);
    EXPECT_EQ(saved.popup_placement, row.placement) << row.name;
    EXPECT_EQ(saved.popup_focus_fallback, row.fallback) << row.name;
    EXPECT_EQ(saved.popup_own_position, row.own) << row.name;
  }
}

TEST(SavedPlaceTest, APopupPushedByTheDraggedQueueWindowBecomesCustom) {
  AppSettings settings = default_settings();
  settings.popup_placement = settings.popup_own_position = Placement::BottomRight;
  settings.queue_placement = QueuePlacement::Own;
  PlacingSession s = save_session_of(settings, kSaveQueueOwn);
  s.queue_moved = true;
  s.queue_own_placement = Placement::Custom;
  s.queue_home = s.queue_shown = {1500, 600, 400, 184};
  s.popup_shown = {1500, 70, 400, 530};  // stepped up out of its way
  const AppSettings saved = save_saved_after(s, settings);
  EXPECT_EQ(saved.popup_own_position, Placement::Custom);
  EXPECT_EQ(saved.popup_placement, Placement::Custom);
  ASSERT_TRUE(saved.custom_position);
  EXPECT_EQ(saved.custom_position->dip_y, 70);
  EXPECT_EQ(saved.queue_own_placement, Placement::Custom);
  ASSERT_TRUE(saved.queue_own_position);
  EXPECT_EQ(saved.queue_own_position->dip_y, 600);
  EXPECT_TRUE(saved.queue_own_hold);
  // Pushed aside only to keep the two apart, the popup keeps its tile.
  s.queue_moved = false;
  EXPECT_EQ(save_saved_after(s, settings).popup_own_position, Placement::BottomRight);
}

TEST(SavedPlaceTest, TheQueueWindowsChoicesAreWrittenWhenItWasMoved) {
  const AppSettings settings = default_settings();
  PlacingSession s = save_session_of(settings, kSaveQueueAbove);
  s.queue_moved = true;
  s.queue_spot = QueueSpotPlace{QueuePlace::LeftBottom};
  EXPECT_EQ(save_saved_after(s, settings).queue_popup_spot, (std::optional<QueuePopupSpot>{QueueSpotPlace{QueuePlace::LeftBottom}}));
  // Reset to the default spot beside the popup, its own monitor written too.
  AppSettings own = default_settings();
  own.queue_placement = QueuePlacement::Own;
  own.queue_own_monitor = MonitorChoice::Primary;
  own.queue_popup_spot = QueueSpotPlace{QueuePlace::Below};
  s = save_session_of(own, kSaveQueueOwn);
  s.queue_at_popup = true;
  s.queue_spot.reset();
  s.queue_monitor = {MonitorChoice::ActiveWindow, std::nullopt};
  s.queue_moved = s.queue_monitor_changed = s.queue_monitor_written = true;
  const AppSettings reset = save_saved_after(s, own);
  EXPECT_EQ(reset.queue_placement, QueuePlacement::Popup);
  EXPECT_FALSE(reset.queue_popup_spot);
  EXPECT_EQ(reset.queue_own_monitor, MonitorChoice::ActiveWindow);
  // An own-placed window the popup's drag pushed away is saved where it stands.
  s = save_session_of(own, kSaveQueueOwn);
  s.popup_moved_freely = true;
  s.popup_place = Placement::Custom;
  s.queue_shown = {100, 300, 400, 184};
  const AppSettings followed = save_saved_after(s, own);
  EXPECT_EQ(followed.queue_own_placement, Placement::Custom);
  ASSERT_TRUE(followed.queue_own_position);
  EXPECT_EQ(followed.queue_own_position->dip_y, 300);
  EXPECT_EQ(followed.queue_own_monitor, MonitorChoice::Primary);
}

}  // namespace
}  // namespace qm::core
