#include "app/tray/tray_icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A tray that keeps what the program set on it, in the order of its menu.
struct KeptTray {
  bool has_icon = true;
  bool host = true;
  std::optional<TrayIconSetup> setup;
  std::vector<TrayMenuEntry> menu;
  std::vector<std::optional<IconColours>> images;
  bool image_fails = false;
  std::optional<TrayIconRect> rect = TrayIconRect{1800, 1045, 24, 30};
  int rect_asks = 0;

  TrayPort port() {
    TrayPort p;
    p.build = [this](TrayIconSetup s) -> std::expected<TrayBuilt, std::string> {
      if (!has_icon) return std::unexpected("the program has no default window icon");
      menu = s.menu;
      setup = std::move(s);
      return TrayBuilt{host};
    };
    p.set_image = [this](std::optional<IconColours> c) -> NativeResult {
      if (image_fails) return std::unexpected("no image");
      images.push_back(c);
      return {};
    };
    p.set_item_text = [this](std::string_view id, std::string_view text) -> NativeResult {
      auto it = std::ranges::find(menu, id, &TrayMenuEntry::id);
      if (it == menu.end()) return std::unexpected("no item");
      it->text = text;
      return {};
    };
    p.insert_item = [this](std::size_t index, const TrayMenuEntry& e) -> NativeResult {
      menu.insert(menu.begin() + static_cast<std::ptrdiff_t>(std::min(index, menu.size())), e);
      return {};
    };
    p.remove_item = [this](std::string_view id) -> NativeResult {
      std::erase_if(menu, [&](const TrayMenuEntry& e) { return e.id == id; });
      return {};
    };
    p.rect = [this]() -> std::expected<std::optional<TrayIconRect>, std::string> {
      ++rect_asks;
      return host ? rect : std::nullopt;
    };
    return p;
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& e : menu) out.push_back(e.id);
    return out;
  }
};

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tray_.port = kept_.port();
    tray_.seams.settings = [this] { return settings_; };
    tray_.seams.toggle_popup = [this](const PopupRequest& r) { toggles_.push_back(r); };
    tray_.seams.show_main_window = [this](const MainWindowRequest& r) { shown_.push_back(r); };
    tray_.seams.tray_area_changed = [this](const TrayArea& a) { areas_.push_back(a); };
    tray_.seams.now = [this] { return now_; };
  }
  TrayIconEvent left(TrayIconEvent::Kind kind, bool released) {
    return TrayIconEvent{kind, TrayIconEvent::Button::Left, released, kept_.rect};
  }
  void click() {
    on_tray_icon_event(tray_, left(TrayIconEvent::Kind::Click, false));
    on_tray_icon_event(tray_, left(TrayIconEvent::Kind::Click, true));
  }
  void double_click() {
    click();
    on_tray_icon_event(tray_, left(TrayIconEvent::Kind::DoubleClick, false));
    on_tray_icon_event(tray_, left(TrayIconEvent::Kind::Click, true));
  }

  KeptTray kept_;
  TrayRecord tray_;
  AppSettings settings_;
  Clock::time_point now_ = Clock::time_point{} + 100s;
  std::vector<PopupRequest> toggles_;
  std::vector<MainWindowRequest> shown_;
  std::vector<TrayArea> areas_;
};

TEST_F(TrayTest, TheIconIsBuiltWithItsMenuInGermanUnlessEnglishAndRecordsItsAreaOnce) {
  ASSERT_TRUE(setup_tray(tray_, std::nullopt));
  ASSERT_TRUE(kept_.setup);
  EXPECT_EQ(kept_.setup->id, "main");
  EXPECT_EQ(kept_.setup->tooltip, "Quillmere");
  EXPECT_EQ(kept_.ids(), (std::vector<std::string>{"open", "library", "settings", "clear", "", "quit"}));
  EXPECT_EQ(kept_.menu[0].text, "Popup öffnen\tWin+V");
  EXPECT_EQ(kept_.menu[5].text, "Beenden");
  EXPECT_EQ(areas_, (std::vector<TrayArea>{{true, 1800, 1045, 24, 30}}));
  EXPECT_FALSE(record_tray_area(tray_)) << "the same rectangle again changes nothing";
  EXPECT_EQ(areas_.size(), 1u);

  kept_.rect = std::nullopt;  // hidden in the overflow
  EXPECT_TRUE(record_tray_area(tray_));
  EXPECT_EQ(areas_.back(), TrayArea{});
}

TEST_F(TrayTest, NoProgramIconEndsTheSetUpWithItsError) {
  kept_.has_icon = false;
  auto done = setup_tray(tray_, std::nullopt);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("icon"), std::string::npos);
}

TEST_F(TrayTest, WithoutATrayTheSetUpGoesOnAndTheIconComesInWithTheTray) {
  kept_.host = false;
  ASSERT_TRUE(setup_tray(tray_, std::nullopt));
  EXPECT_TRUE(tray_.hostless_logged.load());
  EXPECT_EQ(kept_.images.size(), 1u) << "the image is set on the waiting icon";
  EXPECT_TRUE(areas_.empty()) << "no area while there is no tray";
  kept_.host = true;
  kept_.setup->handlers.on_shown();
  EXPECT_EQ(areas_, (std::vector<TrayArea>{{true, 1800, 1045, 24, 30}}));
  kept_.host = false;
  kept_.setup->handlers.on_hidden();
  EXPECT_EQ(areas_.back(), TrayArea{});
}

TEST_F(TrayTest, WithoutAPortThereIsNoTrayAndNoFailure) {
  TrayRecord headless;
  EXPECT_TRUE(setup_tray(headless, std::nullopt));
  show_tray_icon(headless, std::nullopt);
  on_tray_menu(headless, "open");
}

TEST_F(TrayTest, AClickTogglesThePopupAtTheIconAndADoubleClickOnlyOnce) {
  ASSERT_TRUE(setup_tray(tray_, std::nullopt));
  click();
  ASSERT_EQ(toggles_.size(), 1u);
  EXPECT_EQ(toggles_[0], (PopupRequest{PopupRequestKind::AtRect, 1800, 1045, 24, 30}));
  toggles_.clear();
  double_click();
  EXPECT_EQ(toggles_.size(), 1u) << "a double click toggles once";
  now_ += 1500ms;
  click();
  EXPECT_EQ(toggles_.size(), 2u) << "the next release after a double click takes the quiet time and then leaves it";
  double_click();
  now_ += 2001ms;
  click();
  EXPECT_EQ(toggles_.size(), 4u) << "a click over 2 s after a double click toggles again";
}

TEST_F(TrayTest, RightAndMiddleClicksAndThePointerNeverToggle) {
  ASSERT_TRUE(setup_tray(tray_, std::nullopt));
  for (auto button : {TrayIconEvent::Button::Right, TrayIconEvent::Button::Middle}) {
    for (bool released : {false, true})
      on_tray_icon_event(tray_, TrayIconEvent{TrayIconEvent::Kind::Click, button, released, kept_.rect});
    on_tray_icon_event(tray_, TrayIconEvent{TrayIconEvent::Kind::DoubleClick, button, false, kept_.rect});
  }
  for (auto kind : {TrayIconEvent::Kind::Enter, TrayIconEvent::Kind::Move, TrayIconEvent::Kind::Leave})
    on_tray_icon_event(tray_, TrayIconEvent{kind, TrayIconEvent::Button::None, false, std::nullopt});
  EXPECT_TRUE(toggles_.empty());
}

TEST_F(TrayTest, AnEventsRectangleIsRecordedClampedAndOnlyWhenItMoved) {
  ASSERT_TRUE(setup_tray(tray_, std::nullopt));
  on_tray_icon_event(tray_, TrayIconEvent{TrayIconEvent::Kind::Move, TrayIconEvent::Button::None, false,
                                          TrayIconRect{10.5, std::nan(""), 1e12, -4, true, true}});
  ASSERT_EQ(areas_.size(), 2u);
  EXPECT_EQ(areas_[1], (TrayArea{true, 11, 0, 2147483647, -4}));
  on_tray_icon_event(tray_, TrayIconEvent{TrayIconEvent::Kind::Move, TrayIconEvent::Button::None, false,
                                          TrayIconRect{10.5, std::nan(""), 1e12, -4, true, true}});
  EXPECT_EQ(areas_.size(), 2u);
}

TEST_F(TrayTest, TheMenusChoicesOpenTheirViewsAndClearOnlyAsksForConfirmation) {
  ASSERT_TRUE(setup_tray(tray_, std::nullopt));
  int exits = -1;
  tray_.seams.exit = [&](int code) { exits = code; };
  on_tray_menu(tray_, "open");
  on_tray_menu(tray_, "library");
  on_tray_menu(tray_, "settings");
  on_tray_menu(tray_, "clear");
  on_tray_menu(tray_, "nonsense");
  on_tray_menu(tray_, "");
  ASSERT_EQ(toggles_.size(), 1u);
  EXPECT_EQ(toggles_[0].kind, PopupRequestKind::AtRect);
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[0].area, MainWindowRequest::Area::Library);
  EXPECT_EQ(shown_[1].area, MainWindowRequest::Area::Settings);
  EXPECT_EQ(shown_[1].navigation, (MainWindowRequest::Navigation{SettingsSection::General, std::nullopt}));
  EXPECT_EQ(shown_[2].navigation,
            (MainWindowRequest::Navigation{SettingsSection::General, SettingsIntent::ConfirmClearHistory}));
  EXPECT_EQ(exits, -1);
  on_tray_menu(tray_, "quit");
  EXPECT_EQ(exits, 0);

  kept_.rect = std::nullopt;
  on_tray_menu(tray_, "open");
  EXPECT_EQ(toggles_.back().kind, PopupRequestKind::AtCursor) << "no rectangle: at the cursor";
}

TEST_F(TrayTest, TheLanguageRelabelsEveryItemAndTheHotkeyOnlyTheFirst) {
  ASSERT_TRUE(setup_tray(tray_, std::nullopt));
  settings_.language = UiLanguage::En;
  refresh_tray_menu(tray_, settings_);
  EXPECT_EQ(kept_.menu[0].text, "Open popup\tWin+V");
  EXPECT_EQ(kept_.menu[1].text, "Manage clips");
  EXPECT_EQ(kept_.menu[2].text, "Settings");
  EXPECT_EQ(kept_.menu[3].text, "Clear history");
  EXPECT_EQ(kept_.menu[5].text, "Exit");
  const auto before = kept_.menu;
  settings_.hotkey = "Ctrl+Shift+V";
  refresh_tray_menu(tray_, settings_);
  EXPECT_EQ(kept_.menu[0].text, "Open popup\tCtrl+Shift+V");
  for (std::size_t i = 1; i < before.size(); ++i) EXPECT_EQ(kept_.menu[i].text, before[i].text);
}

TEST_F(TrayTest, TheAccentDrawsTheMarkTheProductAccentTheIconAndTheSameOneNothing) {
  const IconColours violet{{0x80, 0x40, 0xC0}, {0x20, 0x10, 0x40}};
  ASSERT_TRUE(setup_tray(tray_, std::nullopt));
  show_tray_icon(tray_, std::nullopt);
  show_tray_icon(tray_, violet);
  show_tray_icon(tray_, violet);
  EXPECT_EQ(kept_.images, (std::vector<std::optional<IconColours>>{std::nullopt, violet}));
  kept_.image_fails = true;
  show_tray_icon(tray_, std::nullopt);
  kept_.image_fails = false;
  show_tray_icon(tray_, std::nullopt);
  EXPECT_EQ(kept_.images.size(), 3u) << "a failure leaves the last image, so the next request tries again";
}

TEST_F(TrayTest, TheUpdateEntryComesAndGoesAtIndexThreeAndActsByTheStatus) {
  UpdateStatus status = UpdateStatus::idle();
  int downloads = 0, restarts = 0, emits = 0;
  std::vector<std::string> toasts;
  tray_.seams.update_status = [&] { return status; };
  tray_.seams.start_download = [&](std::function<void(std::expected<void, std::string>)> done) {
    ++downloads;
    done(std::unexpected("server gone"));
  };
  tray_.seams.restart_to_update = [&]() -> std::expected<void, std::string> {
    ++restarts;
    return std::unexpected("installer missing");
  };
  tray_.seams.show_toast = [&](std::string_view key) { toasts.emplace_back(key); };
  tray_.seams.emit_update_changed = [&] { ++emits; };
  settings_.language = UiLanguage::En;
  ASSERT_TRUE(setup_tray(tray_, std::nullopt));
  refresh_tray_menu(tray_, settings_);
  EXPECT_EQ(kept_.ids(), (std::vector<std::string>{"open", "library", "settings", "clear", "", "quit"}));
  EXPECT_EQ(emits, 1);

  status = UpdateStatus::available("2.1.0");
  refresh_tray_update_entry(tray_, status, true);
  EXPECT_EQ(kept_.ids(), (std::vector<std::string>{"open", "library", "settings", "update", "clear", "", "quit"}));
  EXPECT_EQ(kept_.menu[3].text, *update_tray_label(status, true));
  on_tray_menu(tray_, "update");
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(toasts, (std::vector<std::string>{"library.update.downloadError"}));

  status = UpdateStatus::downloading("2.1.0", 40);
  refresh_tray_update_entry(tray_, status, true);
  on_tray_menu(tray_, "update");
  EXPECT_EQ(downloads, 1) << "no second download while one runs";
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back().area, MainWindowRequest::Area::Library);

  status = UpdateStatus::ready("2.1.0");
  on_tray_menu(tray_, "update");
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(toasts.back(), "library.update.installError");

  status = UpdateStatus::idle();
  refresh_tray_update_entry(tray_, status, true);
  EXPECT_EQ(kept_.ids(), (std::vector<std::string>{"open", "library", "settings", "clear", "", "quit"}));
}

}  // namespace
}  // namespace qm::app
