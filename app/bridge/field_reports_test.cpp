#include "app/bridge/field_reports.h"

#include <cmath>

#include <gtest/gtest.h>

#include "app/bridge/note_browser.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using browser_protocol::PageRect;

constexpr std::uint64_t kBrowserWindow = 0x10010;
constexpr std::uint64_t kOtherWindow = 0x20020;
constexpr std::uint32_t kBrowserPid = 4120;

// A desktop with one browser window and a notepad, and a field watch that records what it is
// told: the ports the field watch and field assist fill.
class FieldReports : public ::testing::Test {
 protected:
  FieldReports() {
    ports_.foreground_window = [this] { return foreground_; };
    ports_.process_of_window = [](std::uint64_t window) -> std::optional<std::uint32_t> {
      if (window == kBrowserWindow) return kBrowserPid;
      if (window == kOtherWindow) return 77;
      return std::nullopt;
    };
    ports_.find_caret_child = [this](std::uint64_t window) -> std::optional<CaretChild> {
      if (window != kBrowserWindow || !child_found_) return std::nullopt;
      return CaretChild{0x10011, core::ScreenRect{100, 200, 800, 600}};
    };
    ports_.watch_foreground = [] { return std::optional<std::uint64_t>(kOtherWindow); };
    ports_.field_watch_target = [this](std::optional<std::uint64_t> window, bool out_of_view) {
      targets_.emplace_back(window, out_of_view);
    };
    ports_.watch_page_field_window = [this](std::uint64_t window, std::optional<PageFieldReport> field) {
      watched_.emplace_back(window, std::move(field));
    };
    ports_.watch_view = [this] { return view_; };
    ports_.watch_listener = [this](const FieldWatchNote& note) { notes_.push_back(note); };
    ports_.field_assist = [this](const browser_protocol::ContextPick& pick, std::uint32_t pid) {
      picks_.emplace_back(pick, pid);
      return assist_open_;
    };
  }
  bool hand(const BridgeEvent& event) { return hand_field_report(ports_, event); }
  static browser_protocol::PageField field() {
    browser_protocol::PageField f;
    f.ref = 7;
    f.label = "Email";
    f.rect = PageRect{10, 20, 100, 30, 1.5};
    return f;
  }

  FieldReportPorts ports_;
  std::optional<std::uint64_t> foreground_ = kBrowserWindow;
  bool child_found_ = true;
  bool assist_open_ = true;
  FieldWatchView view_{kBrowserWindow, 12, true};
  std::vector<std::pair<std::optional<std::uint64_t>, bool>> targets_;
  std::vector<std::pair<std::uint64_t, std::optional<PageFieldReport>>> watched_;
  std::vector<FieldWatchNote> notes_;
  std::vector<std::pair<browser_protocol::ContextPick, std::uint32_t>> picks_;
};

TEST_F(FieldReports, AReportWhileAnotherProgramIsInFrontChangesNothing) {
  for (auto front : {std::optional<std::uint64_t>(kOtherWindow), std::optional<std::uint64_t>(0x999), std::optional<std::uint64_t>()}) {
    foreground_ = front;
    EXPECT_TRUE(hand(bridge_event::FieldFocused{field(), "example.com", kBrowserPid}));
    hand(bridge_event::FieldBlurred{kBrowserPid});
    hand(bridge_event::FieldMoved{PageRect{1, 1, 10, 10, 1}, kBrowserPid});
    hand(bridge_event::FieldDirty{kBrowserPid});
    hand(bridge_event::FieldUnseen{kBrowserPid});
  }
  EXPECT_TRUE(watched_.empty());
  EXPECT_TRUE(notes_.empty());
  EXPECT_TRUE(targets_.empty());
}

TEST_F(FieldReports, TheBrowserInFrontHandsItsPageFieldToTheWatch) {
  hand(bridge_event::FieldFocused{field(), "example.com", kBrowserPid});
  ASSERT_EQ(watched_.size(), 1u);
  EXPECT_EQ(watched_[0].first, kBrowserWindow);
  ASSERT_TRUE(watched_[0].second);
  EXPECT_EQ(watched_[0].second->field, field());
  EXPECT_EQ(watched_[0].second->domain, "example.com");
  EXPECT_EQ(watched_[0].second->child.window, 0x10011u);
  hand(bridge_event::FieldBlurred{kBrowserPid});
  ASSERT_EQ(watched_.size(), 2u);
  EXPECT_EQ(watched_[1], (std::pair<std::uint64_t, std::optional<PageFieldReport>>{kBrowserWindow, std::nullopt}));
  // No render widget found: the report is dropped.
  child_found_ = false;
  hand(bridge_event::FieldFocused{field(), std::nullopt, kBrowserPid});
  EXPECT_EQ(watched_.size(), 2u);
  hand(bridge_event::FieldUnseen{kBrowserPid});
  // A window or tab change re-decides from the watch's own foreground, in front or not.
  foreground_ = kOtherWindow;
  hand(bridge_event::WindowChanged{kBrowserPid});
  EXPECT_EQ(targets_, (std::vector<std::pair<std::optional<std::uint64_t>, bool>>{{kBrowserWindow, true}, {kOtherWindow, false}}));
}

TEST_F(FieldReports, AMovedFieldIsScaledByThePagesScaleIntoNoteFourAndAChangeIsNoteThree) {
  hand(bridge_event::FieldMoved{PageRect{10, 20, 100, 30, 1.5}, kBrowserPid});
  hand(bridge_event::FieldDirty{kBrowserPid});
  ASSERT_EQ(notes_.size(), 2u);
  EXPECT_EQ(notes_[0], (FieldWatchNote{4, core::ScreenRect{115, 230, 150, 45}, 12}));
  EXPECT_EQ(notes_[1], (FieldWatchNote{3, std::nullopt, 12}));
  // Without a render widget the note carries no place.
  child_found_ = false;
  hand(bridge_event::FieldMoved{PageRect{10, 20, 100, 30, 1.5}, kBrowserPid});
  EXPECT_EQ(notes_.back(), (FieldWatchNote{4, std::nullopt, 12}));
  // The watch follows another window, or no page field: no note.
  for (FieldWatchView view : {FieldWatchView{kOtherWindow, 12, true}, FieldWatchView{kBrowserWindow, 12, false}}) {
    view_ = view;
    hand(bridge_event::FieldMoved{PageRect{10, 20, 100, 30, 1}, kBrowserPid});
    hand(bridge_event::FieldDirty{kBrowserPid});
  }
  EXPECT_EQ(notes_.size(), 3u);
}

TEST_F(FieldReports, AContextPickIsForwardedUncheckedAndAClosedChannelDropsIt) {
  foreground_ = kOtherWindow;
  browser_protocol::ContextPick pick{"example.com", field(), false, false};
  EXPECT_TRUE(hand(bridge_event::ContextPick{pick, kBrowserPid}));
  assist_open_ = false;
  EXPECT_TRUE(hand(bridge_event::ContextPick{pick, 9}));
  ASSERT_EQ(picks_.size(), 2u);
  EXPECT_EQ(picks_[0], (std::pair<browser_protocol::ContextPick, std::uint32_t>{pick, kBrowserPid}));
  // Other events are not field reports.
  EXPECT_FALSE(hand(bridge_event::SitesChanged{"chrome.exe"}));
  // Unset ports drop the reports.
  EXPECT_TRUE(hand_field_report(FieldReportPorts{}, bridge_event::FieldFocused{field(), std::nullopt, kBrowserPid}));
  EXPECT_TRUE(hand_field_report(FieldReportPorts{}, bridge_event::ContextPick{pick, 1}));
}

TEST_F(FieldReports, TheSinkPassesFieldReportsOnOnceTheApplicationIsThere) {
  testing::TempEnv env;
  std::filesystem::create_directories(env.data_dir());
  auto store = std::make_shared<JsonSettingsStore>(env.data_dir() / "settings.json", AppSettings{});
  BridgeState state;
  NoteBrowserPorts ports;
  bool registered = false;
  ports.settings = [&]() -> std::shared_ptr<SettingsStore> { return registered ? store : nullptr; };
  ports.now_seconds = [] { return std::int64_t{1'700'000'000}; };
  ports.fields = ports_;
  auto sink = note_browser(std::move(ports), state);
  sink(bridge_event::FieldDirty{kBrowserPid});
  EXPECT_TRUE(notes_.empty());
  registered = true;
  sink(bridge_event::FieldDirty{kBrowserPid});
  EXPECT_EQ(notes_.size(), 1u);
}

TEST(ScaleRectForDpi, ScaledRoundedPlacedAndClippedOrNone) {
  const core::ScreenRect origin{100, 200, 800, 600};
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    PageRect page;
    std::optional<core::ScreenRect> expected;
  };
  const Row rows[] = {
      {{10, 20, 100, 30, 1.5}, core::ScreenRect{115, 230, 150, 45}},
      {{10.2, 0, 100, 20, 1.25}, core::ScreenRect{113, 200, 125, 25}},
      {{-50, -10, 100, 20, 1}, core::ScreenRect{100, 200, 50, 10}},
      {{700, 500, 300, 300, 1}, core::ScreenRect{800, 700, 100, 100}},
      {{900, 10, 50, 20, 1}, std::nullopt},
      {{10, 10, 0, 20, 1}, std::nullopt},
      {{nan, 10, 100, 20, 1}, std::nullopt},
      {{10, 10, nan, 20, 1}, std::nullopt},
      {{10, 10, 100, 20, nan}, std::nullopt},
      {{inf, 10, 100, 20, 1}, std::nullopt},
      {{1e7, 10, 100, 20, 1}, std::nullopt},
      {{10, 10, 1e7, 1e7, 1}, std::nullopt},
      {{10, 10, 100, 20, 0}, std::nullopt},
      {{10, 10, 100, 20, -2}, std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(scale_rect_for_dpi(row.page, origin), row.expected) << row.page.x << " " << row.page.width;
  EXPECT_EQ(scale_rect_for_dpi(PageRect{0, 0, 10, 10, 1}, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace qm::app
