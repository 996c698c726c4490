// The title bar's, the notice page's and the welcome's commands through the real dispatcher over a
// real start with the program's windows.
#include "app/commands/window/window_commands.h"

#include <chrono>

#include "app/windows/main/testing/main_window_fixture.h"
#include "app/windows/notice/reminder_card.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/popup/show_popup.h"
#include "core/settings/settings_store.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using testing_main::MainWindowFixture;
using testing_main::library_request;
using testing_main::settings_request;

class WindowCommandsTest : public MainWindowFixture {
 public:
  // The command's answer: "null" and the like, or "error: <text>".
  std::string call(std::string_view command, ordered_json args = ordered_json::object(), std::string from = "settings") {
    auto answer = shell_.invoke(std::move(from), std::string(command), args).wait();
    settle();
    if (!answer) return "no answer";
    return answer->ok ? answer->text : "error: " + answer->text;
  }
  os::Rect main_rect() { return desktop_.windows().get_window_rect(main_).value(); }
  void show_main() {
    desktop_.windows().show_window(main_, os::kSwShow);
    settle();
  }
  void open_popup() {
    show_popup(*popup_, std::nullopt, {PopupRequestKind::BySettings});
    settle();
  }
  void hide_popup_now() {
    hide_popup(*popup_, false);
    settle();
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const auto& d : shell_.delivered())
      if (d.event == "toast" && d.window == "popup") out.push_back(d.payload);
    return out;
  }
};

TEST_F(WindowCommandsTest, MaximiseFillsTheWorkAreaAndASecondToggleRestoresTheSize) {
  show_main();
  const os::Rect before = main_rect();
  EXPECT_EQ(call("window_toggle_maximize", {{"label", "settings"}}), "null");
  EXPECT_EQ(main_rect(), (os::Rect{0, 0, 1920, 1040}));
  EXPECT_TRUE(desktop_.windows().snapshot(main_)->style & os::kWsMaximize);
  EXPECT_EQ(call("window_toggle_maximize", {{"label", "settings"}}), "null");
  EXPECT_EQ(main_rect(), before);
  EXPECT_FALSE(desktop_.windows().snapshot(main_)->style & os::kWsMaximize);

  EXPECT_EQ(call("window_minimize", {{"label", "settings"}}), "null");
  EXPECT_TRUE(desktop_.windows().snapshot(main_)->style & os::kWsMinimize);
}

TEST_F(WindowCommandsTest, TheSystemMenuOffersWhatTheWindowCanDoAndPostsTheChoice) {
  using Entries = std::vector<std::pair<std::uint32_t, bool>>;
  show_main();
  desktop_.monitors().set_cursor({700, 20});
  desktop_.windows().choose_in_next_menus({os::kScMaximize});
  EXPECT_EQ(call("window_system_menu", {{"label", "settings"}}), "null");
  auto menus = desktop_.windows().menus_shown();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].owner, main_);
  EXPECT_EQ(menus[0].at, (os::Point{700, 20}));
  EXPECT_EQ(menus[0].entries, (Entries{{os::kScRestore, false}, {os::kScMove, true}, {os::kScSize, true},
                                       {os::kScMinimize, true}, {os::kScMaximize, true}, {os::kScClose, true}}));
  // The choice reached the window as a system command: it is maximised now.
  EXPECT_TRUE(desktop_.windows().snapshot(main_)->style & os::kWsMaximize);

  desktop_.windows().choose_in_next_menus({os::kScMove});
  EXPECT_EQ(call("window_system_menu", {{"label", "settings"}}), "null");
  menus = desktop_.windows().menus_shown();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[1].entries, (Entries{{os::kScRestore, true}, {os::kScMove, false}, {os::kScSize, false},
                                       {os::kScMinimize, true}, {os::kScMaximize, false}, {os::kScClose, true}}));
  EXPECT_TRUE(desktop_.windows().move_size_loops().empty()) << "a greyed entry cannot be chosen";

  desktop_.windows().choose_in_next_menus({os::kScRestore, os::kScSize});
  EXPECT_EQ(call("window_system_menu", {{"label", "settings"}}), "null");
  EXPECT_FALSE(desktop_.windows().snapshot(main_)->style & os::kWsMaximize);
  EXPECT_EQ(call("window_system_menu", {{"label", "settings"}}), "null");
  EXPECT_EQ(desktop_.windows().move_size_loops(), (std::vector<std::pair<os::Hwnd, std::uint32_t>>{{main_, os::kScSize}}));

  // The popup has no sizing frame: no Size, no Maximize.
  EXPECT_EQ(call("window_system_menu", {{"label", "popup"}}, "popup"), "null");
  EXPECT_EQ(desktop_.windows().menus_shown().back().entries,
            (Entries{{os::kScRestore, false}, {os::kScMove, true}, {os::kScSize, false}, {os::kScMinimize, true},
                     {os::kScMaximize, false}, {os::kScClose, true}}));
}

TEST_F(WindowCommandsTest, LabelsOfNoWindowAndBadArgumentsAnswerAsTheirRulesSay) {
  for (std::string_view command : {"window_minimize", "window_toggle_maximize", "window_system_menu"})
    EXPECT_EQ(call(command, {{"label", "nowhere"}}), "null") << command;
  EXPECT_TRUE(desktop_.windows().menus_shown().empty());
  EXPECT_EQ(call("window_minimize").rfind("error: invalid args `label` for command `window_minimize`", 0), 0u);
  EXPECT_EQ(call("main_view_ready", {{"showing", "one"}}).rfind("error: invalid args `showing` for command `main_view_ready`", 0), 0u);
  EXPECT_EQ(call("notice_hover", {{"hovered", 1}}).rfind("error: invalid args `hovered`", 0), 0u);
  EXPECT_EQ(call("main_view_ready", {{"showing", ~std::uint64_t{0}}}), "null");
}

TEST_F(WindowCommandsTest, MainViewReadyRevealsTheShowingItNames) {
  show_main_window(shell_, library_request());
  settle();
  ASSERT_TRUE(cloaked());
  EXPECT_EQ(call("main_view_ready", {{"showing", 2}}), "null");
  EXPECT_TRUE(cloaked());
  EXPECT_EQ(call("main_view_ready", {{"showing", 1}}), "null");
  EXPECT_FALSE(cloaked());
  EXPECT_TRUE(log_.contains("main window on screen after 0 ms, its page had painted the view"));
}

TEST_F(WindowCommandsTest, ClosingTheMainWindowDuringTheWelcomeFinishesItWithoutPopupOrToast) {
  state_->run->set_welcome_pending(true);
  show_main_window(shell_, settings_request());
  settle();
  EXPECT_EQ(call("welcome_pending"), "true");
  EXPECT_EQ(call("window_close", {{"label", "settings"}}), "null");
  EXPECT_FALSE(visible());
  EXPECT_TRUE(state_->settings->current_settings().welcome_completed);
  EXPECT_EQ(heard({"settings:navigate"}), (std::vector<std::string>{R"(settings:navigate {"section":"general"})"}));
  EXPECT_EQ(call("welcome_pending"), "false");
  EXPECT_FALSE(popup_visible(*popup_));
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(events("notice:show").empty());
}

TEST_F(WindowCommandsTest, ClosingAnyOtherLabelHidesThePopup) {
  for (std::string label : {"popup", "queue", "notice", "nowhere"}) {
    open_popup();
    ASSERT_TRUE(popup_visible(*popup_)) << label;
    EXPECT_EQ(call("window_close", {{"label", label}}, label), "null");
    EXPECT_FALSE(popup_visible(*popup_)) << label;
  }
}

TEST_F(WindowCommandsTest, FinishingTheWelcomeOpensThePopupThenItsToastAndOnlyOnce) {
  page_ready();
  state_->run->set_welcome_pending(true);
  show_main_window(shell_, settings_request());
  settle();
  EXPECT_EQ(call("welcome_finish", {{"takeOverFailed", "denied"}}), "null");
  EXPECT_FALSE(visible());
  EXPECT_TRUE(popup_visible(*popup_));
  EXPECT_EQ(toasts(), (std::vector<std::string>{R"({"key":"transfer.toast.windowsDenied"})"}));
  EXPECT_TRUE(state_->settings->current_settings().welcome_completed);

  hide_popup_now();
  EXPECT_EQ(call("welcome_finish", {{"takeOverFailed", "denied"}}), "null");
  EXPECT_FALSE(popup_visible(*popup_));
  EXPECT_EQ(toasts().size(), 1u);
}

TEST_F(WindowCommandsTest, TheWelcomesImportOutcomeChoosesTheToast) {
  struct Row {
    std::optional<std::string> failed;
    std::optional<std::string> key;
  } rows[] = {
      {"disabled", "transfer.toast.windowsOff"},
      {"denied", "transfer.toast.windowsDenied"},
      {"timeout", "transfer.toast.windowsFailed"},
      {std::nullopt, std::nullopt},
  };
  page_ready();
  for (const Row& row : rows) {
    hide_popup_now();
    const std::size_t before = toasts().size();
    state_->run->set_welcome_pending(true);
    ordered_json args = ordered_json::object();
    if (row.failed) args["takeOverFailed"] = *row.failed;
    EXPECT_EQ(call("welcome_finish", args), "null");
    EXPECT_TRUE(popup_visible(*popup_));
    const auto all = toasts();
    if (row.key) {
      ASSERT_EQ(all.size(), before + 1);
      EXPECT_EQ(ordered_json::parse(all.back())["key"], *row.key);
    } else {
      EXPECT_EQ(all.size(), before);
    }
  }
}

TEST_F(WindowCommandsTest, NoticeReadyShowsTheToastThatWaitedAndHoverKeepsIt) {
  show_toast(shell_, Toast{"toast.copyFailed"});
  settle();
  EXPECT_TRUE(events("notice:show").empty());
  EXPECT_EQ(call("notice_ready", ordered_json::object(), "notice"), "null");
  ASSERT_EQ(events("notice:show").size(), 1u);
  EXPECT_TRUE(shown());
  EXPECT_EQ(call("notice_hover", {{"hovered", true}}, "notice"), "null");
  EXPECT_TRUE(notice_->hovered.load());
  EXPECT_EQ(call("notice_hover", {{"hovered", false}}, "notice"), "null");
  EXPECT_FALSE(notice_->hovered.load());
}

TEST_F(WindowCommandsTest, DismissingANoticeShowsTheWaitingReminderCardElseHides) {
  stop_reminder_thread();
  page_ready();
  show_toast(shell_, Toast{"toast.copyFailed"});
  settle();
  ASSERT_TRUE(shown());
  EXPECT_EQ(call("notice_hover", {{"hovered", true}}, "notice"), "null");
  EXPECT_EQ(call("notice_dismiss", ordered_json::object(), "notice"), "null");
  EXPECT_FALSE(shown());
  EXPECT_FALSE(notice_->hovered.load());
  EXPECT_TRUE(events("notice:reminder").empty());

  show_toast(shell_, Toast{"toast.copyFailed"});
  settle();
  {
    std::lock_guard lock(notice_->reminder_lock);
    notice_->due_reminders.push_back({"Editor", "Greeting", Id::random_v4(), Id::random_v4(), {}, 540, false});
  }
  EXPECT_EQ(call("notice_dismiss", ordered_json::object(), "notice"), "null");
  EXPECT_TRUE(shown());
  ASSERT_EQ(events("notice:reminder").size(), 1u);
  EXPECT_EQ(last("notice:reminder")["title"], "Greeting");
}

}  // namespace
}  // namespace qm::app
