// The main window's cloaked reveal over a real start: what the page hears, when the window is
// uncovered, where it comes back, and how hiding ends a pending reveal and the welcome.
#include "app/windows/main/main_window.h"

#include <chrono>

#include "app/windows/main/testing/main_window_fixture.h"
#include "core/settings/settings_store.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using testing_main::MainWindowFixture;
using testing_main::library_request;
using testing_main::settings_request;

const MainWindowRequest kEverything{.library_place = "collection:7",
                                    .navigation = MainWindowRequest::Navigation{SettingsSection::Privacy,
                                                                                SettingsIntent::ShowRules},
                                    .area = MainWindowRequest::Area::Settings};

class MainWindowTest : public MainWindowFixture {
 public:
  std::vector<std::string> screen_events() {
    return heard({"main:visible", "settings:navigate", "main:show", "library:open", "main:reveal"});
  }
};

TEST_F(MainWindowTest, AHiddenWindowIsCloakedTheScreenChosenThenUncoveredWhenItsPagePainted) {
  show(kEverything);
  EXPECT_EQ(screen_events(), (std::vector<std::string>{
                                 "main:visible true",
                                 R"(settings:navigate {"section":"privacy","intent":"showRules"})",
                                 R"(main:show {"area":"settings"})",
                                 R"(library:open {"place":"collection:7"})",
                                 R"(main:reveal {"showing":1})",
                             }));
  EXPECT_TRUE(visible());
  EXPECT_TRUE(cloaked()) << "shown and focused, but nothing drawn yet";
  EXPECT_EQ(transitions_off(), 1u);
  EXPECT_EQ(desktop_.windows().get_foreground_window(), main_);

  advance(30ms);
  reveal_main_window(shell_, 1, kPageHadPainted);
  EXPECT_FALSE(cloaked());
  EXPECT_EQ(transitions_off(), 0u);
  EXPECT_TRUE(log_.contains("main window on screen after 30 ms, its page had painted the view"));
  // The fallback finds the reveal done and does nothing more.
  advance(200ms);
  timers_at(1, 1);
  EXPECT_EQ(cloak_calls(), 1u);
}

TEST_F(MainWindowTest, AVisibleWindowGetsNoCloakOnlyItsRouteAreaAndPlace) {
  desktop_.windows().show_window(main_, os::kSwShow);
  settle();
  show(kEverything);
  EXPECT_EQ(screen_events(), (std::vector<std::string>{
                                 R"(settings:navigate {"section":"privacy","intent":"showRules"})",
                                 R"(main:show {"area":"settings"})",
                                 R"(library:open {"place":"collection:7"})",
                             }));
  EXPECT_EQ(cloak_calls(), 0u);
  EXPECT_EQ(record_->timers->counts().sleeps, 0u);
  EXPECT_EQ(desktop_.windows().get_foreground_window(), main_);
}

TEST_F(MainWindowTest, AMinimisedWindowIsArmedWithoutMainVisibleAndUnminimisedWhileCloaked) {
  desktop_.windows().show_window(main_, os::kSwShow);
  desktop_.windows().show_window(main_, os::kSwShowMinimized);
  settle();
  show(library_request());
  EXPECT_EQ(screen_events(), (std::vector<std::string>{R"(main:show {"area":"library"})", R"(main:reveal {"showing":1})"}));
  EXPECT_TRUE(cloaked());
  EXPECT_FALSE(desktop_.windows().snapshot(main_)->style & os::kWsMinimize);
}

TEST_F(MainWindowTest, OnlyTheNewestShowingRevealsAndTheTimeCountsFromTheFirst) {
  show();
  advance(40ms);
  show();
  EXPECT_EQ(heard({"main:reveal"}), (std::vector<std::string>{R"(main:reveal {"showing":1})", R"(main:reveal {"showing":2})"}));
  EXPECT_EQ(heard({"main:visible"}).size(), 1u) << "the second showing found the window shown";
  EXPECT_EQ(cloak_calls(), 1u) << "re-armed, not cloaked again";
  reveal_main_window(shell_, 1, kPageHadPainted);
  EXPECT_TRUE(cloaked()) << "the answer for the older showing does nothing";
  advance(20ms);
  reveal_main_window(shell_, 2, kPageHadPainted);
  EXPECT_FALSE(cloaked());
  EXPECT_TRUE(log_.contains("main window on screen after 60 ms, its page had painted the view"));
  // Both fallbacks fire later and find nothing awaited.
  advance(200ms);
  timers_at(2, 2);
  EXPECT_FALSE(log_.contains("without a word from its page"));
}

TEST_F(MainWindowTest, WithoutAWordFromItsPageTheWindowShowsAfter200Ms) {
  show();
  advance(199ms);
  timers_at(1, 0);
  EXPECT_TRUE(cloaked());
  advance(1ms);
  timers_at(1, 1);
  EXPECT_FALSE(cloaked());
  EXPECT_TRUE(log_.contains("main window on screen after 200 ms, without a word from its page"));
  // The page's late answer finds nothing awaited.
  reveal_main_window(shell_, 1, kPageHadPainted);
  EXPECT_FALSE(log_.contains("its page had painted the view"));
}

TEST_F(MainWindowTest, AWindowWhoseTitleBarIsOffEveryMonitorComesBackCentred) {
  struct Row {
    const char* what;
    os::Rect placed;
    bool centred;
  } rows[] = {
      {"100 px across", {1820, 200, 3060, 920}, false},
      {"99 px across", {1821, 200, 3061, 920}, true},
      {"the whole title band at the bottom", {300, 1040, 1540, 1760}, false},
      {"39 rows of the title band", {300, 1041, 1540, 1761}, true},
      {"far off", {-9000, -9000, -7760, -8280}, true},
  };
  for (const Row& row : rows) {
    desktop_.windows().show_window(main_, os::kSwHide);
    ASSERT_TRUE(desktop_.windows().set_window_pos(main_, os::kHwndTop, row.placed.left, row.placed.top,
                                                  row.placed.width(), row.placed.height(), os::kSwpNoActivate));
    show();
    const os::Rect at = desktop_.windows().get_window_rect(main_).value();
    // 1240 x 720 centred in the 1920 x 1040 work area.
    const os::Rect centred{340, 160, 1580, 880};
    EXPECT_EQ(at, row.centred ? centred : row.placed) << row.what;
    (void)hide_main_window(shell_);
    settle();
  }
}

TEST_F(MainWindowTest, HidingDuringAPendingRevealUncloaksSoTheNextShowingStartsClean) {
  show();
  EXPECT_FALSE(hide_main_window(shell_));
  settle();
  EXPECT_FALSE(visible());
  EXPECT_FALSE(cloaked());
  EXPECT_EQ(transitions_off(), 0u);
  EXPECT_EQ(heard({"main:visible"}), (std::vector<std::string>{"main:visible true", "main:visible false"}));
  reveal_main_window(shell_, 1, kPageHadPainted);
  EXPECT_FALSE(log_.contains("main window on screen"));
  show();
  EXPECT_EQ(heard({"main:reveal"}).back(), R"(main:reveal {"showing":2})");
  EXPECT_EQ(cloak_calls(), 2u);
  EXPECT_TRUE(cloaked());
}

TEST_F(MainWindowTest, ARefusedCloakShowsTheWindowAheadOfItsPageWithoutAReveal) {
  desktop_.windows().refuse_cloaks(true);
  show(library_request());
  EXPECT_TRUE(log_.contains("the main window shows ahead of its page"));
  EXPECT_TRUE(visible());
  EXPECT_FALSE(cloaked());
  EXPECT_EQ(transitions_off(), 0u) << "transitions back on";
  EXPECT_EQ(screen_events(), (std::vector<std::string>{"main:visible true", R"(main:show {"area":"library"})"}));
  EXPECT_EQ(record_->timers->counts().sleeps, 0u);
}

TEST_F(MainWindowTest, HidingEndsTheWelcomeOnceKeepingWhatWasSavedMeanwhile) {
  state_->run->set_welcome_pending(true);
  // Another save lands after the start read the settings: the welcome's record keeps it.
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.schedule_reminders = false; }));
  show();
  EXPECT_TRUE(hide_main_window(shell_));
  settle();
  EXPECT_TRUE(state_->settings->current_settings().welcome_completed);
  EXPECT_FALSE(state_->settings->current_settings().schedule_reminders);
  JsonSettingsStore reread(env_.data_dir() / "settings.json", AppSettings{});
  ASSERT_TRUE(reread.load_settings());
  EXPECT_TRUE(reread.current_settings().welcome_completed);
  EXPECT_FALSE(reread.current_settings().schedule_reminders);
  EXPECT_EQ(heard({"settings:navigate"}), (std::vector<std::string>{R"(settings:navigate {"section":"general"})"}));
  EXPECT_FALSE(state_->run->welcome_pending());

  // A second hide finds the flag cleared: no save, no navigation.
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.welcome_completed = false; }));
  EXPECT_FALSE(hide_main_window(shell_));
  settle();
  EXPECT_FALSE(state_->settings->current_settings().welcome_completed);
  EXPECT_EQ(heard({"settings:navigate"}).size(), 1u);
}

TEST(MainWindowWithoutWindowsTest, ShowingWithoutAMainWindowLogsItMissing) {
  testing::LogCapture log;
  HeadlessShell shell;
  show_main_window(shell, kEverything);
  EXPECT_TRUE(log.has(spdlog::level::err, "main window is missing"));
  EXPECT_TRUE(shell.delivered().empty());
  EXPECT_FALSE(hide_main_window(shell));
  reveal_main_window(shell, ~std::uint64_t{0}, kPageHadPainted);
}

}  // namespace
}  // namespace qm::app
