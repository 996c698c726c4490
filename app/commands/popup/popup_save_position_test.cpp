// Saving positioning mode into the settings over a real start: what nothing moved saves, what a
// drag, a choice and a resize save, and a save that cannot be written or has no mode to end.
#include "app/windows/placing/testing/placing_fixture.h"

#include <filesystem>

#include "app/commands/settings/settings_payload.h"

namespace qm::app {
namespace {

using namespace testing_placing;
using nlohmann::ordered_json;

constexpr ScreenRect kSavingBottomRight{1512, 502, 400, 530};

class PopupSavePositionTest : public PlacingFixture {
 public:
  void SetUp() override {
    PlacingFixture::SetUp();
    if (!shell_.state().find<SettingsApplyRecord>()) shell_.state().manage(std::make_shared<SettingsApplyRecord>());
  }
  AppSettings settings() { return state_->settings->current_settings(); }
  void store(const std::function<void(AppSettings&)>& change) {
    AppSettings s = settings();
    change(s);
    ASSERT_TRUE(state_->settings->store_settings(s));
  }
  // The mode opens and is revealed before the test goes on (a reveal takes 100 ms of the
  // desktop's clock, which a scripted drag must not lose).
  void begin() {
    ASSERT_EQ(run("popup_begin_placing").text, "null");
    finish_reveals();
  }
  std::vector<std::string> ended() {
    std::vector<std::string> out;
    for (const auto& d : shell_.delivered())
      if (d.event == "popup:placing-ended" && d.window == "settings") out.push_back(d.payload);
    return out;
  }
  // Saves and answers the saved settings as the payload names them.
  ordered_json save() {
    const ordered_json payload = value("popup_save_position");
    EXPECT_FALSE(popup_->placing_active.load());
    EXPECT_FALSE(desktop_.windows().is_window_visible(*popup_hwnd(*popup_)));
    return payload.contains("settings") ? payload["settings"] : ordered_json();
  }
};

TEST_F(PopupSavePositionTest, ASaveWithNothingMovedKeepsEverySetting) {
  const SavedMonitor primary{"\\\\.\\DISPLAY1", "Generic Monitor", false};
  struct Row {
    const char* name;
    std::function<void(AppSettings&)> set;
  };
  const Row rows[] = {
      {"the defaults", [](AppSettings&) {}},
      {"a tile", [](AppSettings& s) { s.popup_placement = s.popup_own_position = Placement::TopCenter; }},
      {"the cursor", [](AppSettings& s) { s.popup_placement = Placement::Cursor; }},
      {"focus with the cursor", [](AppSettings& s) { s.popup_focus_fallback = Placement::Cursor; }},
      {"a custom place", [](AppSettings& s) {
         s.popup_placement = s.popup_own_position = Placement::Custom;
         s.custom_position = CustomPopupPosition{std::nullopt, "\\\\.\\DISPLAY1", {0, 0, 1920, 1040}, 300, 200};
       }},
      {"the primary monitor", [](AppSettings& s) { s.popup_monitor = MonitorChoice::Primary; }},
      {"a fixed monitor", [&](AppSettings& s) {
         s.popup_monitor = MonitorChoice::Fixed;
         s.fixed_monitor = primary;
       }},
      {"free with a tile", [](AppSettings& s) { s.popup_monitor = MonitorChoice::Free; }},
      {"a size", [](AppSettings& s) {
         s.popup_width = 520;
         s.popup_height = 610;
       }},
      {"the queue at a spot", [](AppSettings& s) { s.queue_popup_spot = QueueSpotPlace{QueuePlace::LeftBottom}; }},
      {"the queue at its own tile", [](AppSettings& s) {
         s.queue_placement = QueuePlacement::Own;
         s.queue_own_placement = Placement::TopLeft;
       }},
  };
  for (const Row& row : rows) {
    store([&](AppSettings& s) {
      s = default_settings();
      row.set(s);
    });
    const AppSettings before = settings();
    begin();
    save();
    EXPECT_EQ(settings(), before) << row.name;
  }
  EXPECT_EQ(ended().size(), std::size(rows));
  for (const std::string& payload : ended()) EXPECT_EQ(payload, R"({"saved":true})");
}

TEST_F(PopupSavePositionTest, ADraggedPopupKeepsItsTileBackOnItAndIsCustomAPixelAway) {
  store([](AppSettings& s) { s.popup_placement = s.popup_own_position = Placement::BottomRight; });
  // Away and back onto the tile.
  begin();
  drag(PlacingPart::Popup, {held(0, 1700, 510), held(8, 1500, 410), held(16, 1700, 510), released(24, 1700, 510)});
  EXPECT_EQ(rect_of(popup_hwnd(*popup_)), kSavingBottomRight);
  const ordered_json kept = save();
  EXPECT_EQ(kept["popupOwnPosition"], "bottomRight");
  EXPECT_EQ(kept["popupPlacement"], "bottomRight");
  // One pixel away: a custom place, where it stands.
  begin();
  drag(PlacingPart::Popup, {held(0, 1700, 510), held(8, 1500, 410), held(16, 1699, 510), released(24, 1699, 510)});
  const ordered_json moved = save();
  EXPECT_EQ(moved["popupOwnPosition"], "custom");
  EXPECT_EQ(moved["popupPlacement"], "custom");
  EXPECT_EQ(moved["customPosition"]["dipX"], 1511);
  EXPECT_EQ(moved["customPosition"]["dipY"], 502);
  EXPECT_EQ(settings().custom_position->dip_x, 1511);
  // Opened again, the popup stands there.
  begin();
  EXPECT_EQ(rect_of(popup_hwnd(*popup_)), (ScreenRect{1511, 502, 400, 530}));
}

TEST_F(PopupSavePositionTest, ATileChosenInTheModeIsSavedAndFreeWithATileMeansTheActiveWindow) {
  store([](AppSettings& s) {
    s.popup_placement = s.popup_own_position = Placement::BottomRight;
    s.popup_monitor = MonitorChoice::Free;
  });
  begin();
  ASSERT_EQ(run("popup_placing_choose", {{"placement", "topLeft"}}).text, "null");
  const ordered_json saved = save();
  EXPECT_EQ(saved["popupPlacement"], "topLeft");
  EXPECT_EQ(saved["popupOwnPosition"], "topLeft");
  EXPECT_EQ(saved["popupMonitor"], "activeWindow");
  // A monitor chosen in the mode is saved with its fixed monitor.
  begin();
  ASSERT_EQ(run("popup_placing_monitor",
                {{"window", "popup"}, {"monitor", "fixed"}, {"fixedMonitor", {{"id", "M9"}, {"name", "Nine"}, {"internal", false}}}})
                .text,
            "null");
  const ordered_json fixed = save();
  EXPECT_EQ(fixed["popupMonitor"], "fixed");
  EXPECT_EQ(fixed["fixedMonitor"]["id"], "M9");
}

TEST_F(PopupSavePositionTest, AnUntouchedSizeStaysAResizedOneIsSavedAndAResetOneRemoved) {
  store([](AppSettings& s) {
    s.popup_width = 450;
    s.popup_height = 560;
  });
  begin();
  ASSERT_TRUE(run("popup_placing_choose", {{"placement", "focus"}, {"fallback", "cursor"}}).ok);
  const ordered_json untouched = save();
  EXPECT_EQ(untouched["popupWidth"], 450);
  EXPECT_EQ(untouched["popupPlacement"], "focus");
  EXPECT_EQ(untouched["popupFocusFallback"], "cursor");
  begin();
  ASSERT_TRUE(run("popup_placing_resize", {{"widthBy", 30}, {"heightBy", -20}}).ok);
  const ordered_json resized = save();
  EXPECT_EQ(resized["popupWidth"], 480);
  EXPECT_EQ(resized["popupHeight"], 540);
  begin();
  ASSERT_TRUE(run("popup_placing_reset", {{"window", "popup"}}).ok);
  save();
  EXPECT_FALSE(settings().popup_width);
  EXPECT_FALSE(settings().popup_height);
  EXPECT_EQ(settings().popup_placement, Placement::Focus);
}

TEST_F(PopupSavePositionTest, TheQueueWindowsOwnPlaceIsSavedWithItsHold) {
  begin();
  ASSERT_EQ(run("popup_placing_queue_at_popup", {{"atPopup", false}}).text, "null");
  ASSERT_EQ(run("popup_placing_anchor", {{"window", "queue"}, {"placement", "topLeft"}}).text, "null");
  const ordered_json tile = save();
  EXPECT_EQ(tile["queuePlacement"], "own");
  EXPECT_EQ(tile["queueOwnPlacement"], "topLeft");
  // Dragged to a place of its own.
  begin();
  const ScreenRect card = session().queue_shown;
  drag(PlacingPart::Queue, {held(0, card.x + 20, card.y + 20), held(8, 620, 420), released(16, 620, 420)});
  EXPECT_EQ(session().queue_shown, (ScreenRect{600, 400, 400, 184})) << card.x << "," << card.y;
  const ordered_json own = save();
  EXPECT_EQ(own["queueOwnPlacement"], "custom");
  EXPECT_EQ(own["queueOwnPosition"]["dipX"], 600);
  EXPECT_EQ(own["queueOwnPosition"]["dipY"], 400);
  EXPECT_FALSE(own["queueOwnHold"].is_null());
  EXPECT_FALSE(popup_->queue->placing.load());
}

TEST_F(PopupSavePositionTest, ASaveAfterTheModeEndedAnswersSoAndTellsNobody) {
  begin();
  ASSERT_TRUE(run("popup_cancel_placing").ok);
  // Sync's start runs on beside the test and tells the pages of it whenever it gets there.
  const auto told = [&] {
    std::size_t n = 0;
    for (const auto& d : shell_.delivered()) n += d.event != "sync:changed";
    return n;
  };
  const std::size_t delivered = told();
  EXPECT_EQ(run("popup_save_position"), Answer::failure("the windows are not being placed"));
  EXPECT_EQ(told(), delivered);
  EXPECT_EQ(ended(), (std::vector<std::string>{R"({"saved":false})"}));
}

TEST_F(PopupSavePositionTest, ASettingsFileThatCannotBeWrittenSavesAndAppliesNothing) {
  const AppSettings before = settings();
  begin();
  ASSERT_EQ(run("popup_placing_choose", {{"placement", "topLeft"}}).text, "null");
  // The file is written beside itself first: a folder in that place stops the write.
  std::filesystem::create_directory(env_.data_dir() / "settings.json.tmp");
  const std::size_t changes = events("settings:changed");
  const Answer answer = run("popup_save_position");
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("io: ")) << answer.text;
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(events("settings:changed"), changes);
  EXPECT_EQ(ended(), (std::vector<std::string>{R"({"saved":false})"}));
  EXPECT_FALSE(popup_->placing_active.load());
  EXPECT_FALSE(desktop_.windows().is_window_visible(*popup_hwnd(*popup_)));
}

TEST_F(PopupSavePositionTest, AWindowThatCannotBeMeasuredEndsTheModeUnsavedAndAGoneEventLoopLeavesItOpen) {
  const AppSettings before = settings();
  begin();
  const auto queue = shell_.window_handle("queue");
  shell_.set_window_handle("queue", std::nullopt);
  EXPECT_EQ(run("popup_save_position"), Answer::failure("could not tell where the queue window stands"));
  EXPECT_FALSE(popup_->placing_active.load());
  EXPECT_EQ(ended(), (std::vector<std::string>{R"({"saved":false})"}));
  shell_.set_window_handle("queue", queue);
  begin();
  shell_.end_event_loop();
  EXPECT_EQ(run("popup_save_position"), Answer::failure("Quillmere is closing"));
  EXPECT_TRUE(popup_->placing_active.load());
  EXPECT_EQ(ended().size(), 1u);
  EXPECT_EQ(settings(), before);
}

TEST_F(PopupSavePositionTest, TheSettingsAreAppliedAndEachSaveEndsTheModeOnce) {
  begin();
  ASSERT_TRUE(run("popup_placing_choose", {{"placement", "center"}}).ok);
  save();
  EXPECT_EQ(ended(), (std::vector<std::string>{R"({"saved":true})"}));
  EXPECT_EQ(events("popup:placing"), 2u);  // on, then off
  EXPECT_GE(events("settings:changed"), 1u);
  EXPECT_FALSE(placing_snapshot(*popup_));
}

}  // namespace
}  // namespace qm::app
