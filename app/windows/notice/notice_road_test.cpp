// Toasts on their way to the user over a real start: where each is shown, where the notice window
// stands, and how long it stays, timed by the desktop's manual clock.
#include <chrono>

#include "app/field_assist/field_assist_record.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/notice/testing/notice_fixture.h"
#include "app/windows/notice/toast.h"
#include "app/windows/popup/show_popup.h"
#include "core/settings/settings_store.h"
#include "os/simulated/simulated_clipboard.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using testing_notice::NoticeFixture;

class NoticeRoadTest : public NoticeFixture {
 public:
  void toast(std::string key, std::optional<SettingsLink> link = {}) {
    show_toast(shell_, Toast{std::move(key), nullptr, link});
    settle();
  }
  std::size_t toast_events(std::string_view to) { return events("toast", to).size(); }
  std::string shown_key() { return last("notice:show")["message"]["key"]; }
  void hide_popup_for_test() {
    desktop_.windows().show_window(window("popup"), os::kSwHide);
    settle();
  }
};

enum class Screen { PopupVisible, MainInFront, MainMinimised, MainBehindAnother, Both, Neither };

struct RouteRow {
  const char* name;
  Screen screen;
  bool as_event;
};

class ToastRouteTest : public NoticeRoadTest, public ::testing::WithParamInterface<RouteRow> {};

TEST_P(ToastRouteTest, GoesWhereTheUserLooks) {
  const RouteRow& row = GetParam();
  auto& windows = desktop_.windows();
  const os::Hwnd main = window("settings");
  if (row.screen == Screen::PopupVisible || row.screen == Screen::Both)
    windows.show_window(window("popup"), os::kSwShowNoActivate);
  if (row.screen == Screen::MainInFront || row.screen == Screen::MainMinimised || row.screen == Screen::Both ||
      row.screen == Screen::MainBehindAnother) {
    windows.show_window(main, os::kSwShow);
    windows.user_activates(main);
    ASSERT_EQ(windows.get_foreground_window(), main);
  }
  if (row.screen == Screen::MainMinimised) windows.show_window(main, os::kSwShowMinimized);
  if (row.screen == Screen::MainBehindAnother) windows.user_activates(editor_);
  page_ready();

  toast("toast.copyFailed");
  if (row.as_event) {
    // One event to every window: the popup's and the main window's pages both may show it.
    EXPECT_EQ(toast_events("popup"), 1u);
    EXPECT_EQ(toast_events("settings"), 1u);
    EXPECT_EQ(last("toast", "popup"), (ordered_json{{"key", "toast.copyFailed"}}));
    EXPECT_TRUE(events("notice:show").empty());
    EXPECT_FALSE(shown());
  } else {
    EXPECT_EQ(toast_events("popup"), 0u);
    ASSERT_EQ(events("notice:show").size(), 1u);
    EXPECT_EQ(events("notice:show")[0].payload, R"({"message":{"key":"toast.copyFailed"},"corner":"bottomRight"})");
    EXPECT_TRUE(shown());
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ToastRouteTest,
                         ::testing::Values(RouteRow{"PopupVisible", Screen::PopupVisible, true},
                                           RouteRow{"MainInFront", Screen::MainInFront, true},
                                           RouteRow{"MainMinimised", Screen::MainMinimised, false},
                                           RouteRow{"MainBehindAnother", Screen::MainBehindAnother, false},
                                           RouteRow{"Both", Screen::Both, true},
                                           RouteRow{"Neither", Screen::Neither, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoticeRoadTest, TheNoticeWindowStandsInTheTraysCornerAndNeverTakesTheFocus) {
  page_ready();
  toast("toast.copyFailed");
  EXPECT_EQ(rect(), (os::Rect{1490, 900, 1920, 1040}));
  EXPECT_EQ(desktop_.windows().get_foreground_window(), editor_);
  const auto look = desktop_.windows().snapshot(window("notice")).value();
  EXPECT_TRUE(look.ex_style & os::kWsExNoActivate);
  EXPECT_TRUE(look.ex_style & os::kWsExToolWindow);
  EXPECT_FALSE(look.ex_style & os::kWsExTransparent) << "a toast takes clicks";
  EXPECT_FALSE(look.region);
  EXPECT_EQ(look.display_affinity, os::kWdaNone);
}

TEST_F(NoticeRoadTest, AToastHidesAfterItsTimeAndASecondOneOutlivesTheFirstOnesTimer) {
  page_ready();
  toast("toast.first");
  advance(1000ms, {1, 0});
  toast("toast.second");
  // The first toast's time is up: its timer finds a newer notice and leaves the window alone.
  advance(2200ms, {2, 1});
  EXPECT_TRUE(shown());
  EXPECT_TRUE(events("notice:hidden").empty());
  advance(999ms, {2, 1});
  EXPECT_TRUE(shown());
  advance(1ms, {2, 2});
  EXPECT_FALSE(shown());
  EXPECT_EQ(events("notice:hidden").size(), 1u);
  EXPECT_EQ(shown_key(), "toast.second");
}

TEST_F(NoticeRoadTest, AToastWithAnActionStaysEightSeconds) {
  page_ready();
  toast("toast.discardedTooLarge", SettingsLink{ToastSection::Privacy, SettingsIntent::ShowRules, {}});
  advance(7999ms, {1, 0});
  EXPECT_TRUE(shown());
  advance(1ms, {1, 1});
  EXPECT_FALSE(shown());
}

TEST_F(NoticeRoadTest, ThePointerRestingOnAToastKeepsItUntilItLeaves) {
  page_ready();
  toast("toast.copyFailed");
  notice_->hovered.store(true);
  advance(3200ms, {2, 0});  // it looked, and sleeps again
  advance(150ms * 10, {12, 0});
  EXPECT_TRUE(shown());
  notice_->hovered.store(false);
  advance(150ms, {12, 1});
  EXPECT_FALSE(shown());
}

TEST_F(NoticeRoadTest, TwoToastsBeforeThePageIsReadyShowOnlyTheSecond) {
  toast("toast.first");
  toast("toast.second");
  EXPECT_TRUE(events("notice:show").empty());
  EXPECT_FALSE(shown());
  page_ready();
  ASSERT_EQ(events("notice:show").size(), 1u);
  EXPECT_EQ(shown_key(), "toast.second");
  EXPECT_EQ(rect(), (os::Rect{1490, 900, 1920, 1040})) << "placed when it arrived";
}

TEST_F(NoticeRoadTest, AToastOverThePickBarReturnsToTheBar) {
  page_ready();
  post_notice_pick_hint(notice_, Toast{"toast.fieldPick.hint", toast_args({{"keys", {"Ctrl", "Enter"}}})});
  settle();
  ASSERT_TRUE(last("notice:show").value("hint", false));
  toast("toast.copyFailed");
  EXPECT_EQ(shown_key(), "toast.copyFailed");
  // Taking the pick away while the toast shows clears nothing on screen.
  advance(3200ms, {1, 1});
  EXPECT_TRUE(shown());
  EXPECT_EQ(shown_key(), "toast.fieldPick.hint");
  EXPECT_TRUE(last("notice:show")["sticky"].get<bool>());
  EXPECT_EQ(events("notice:show").size(), 3u);
}

TEST_F(NoticeRoadTest, ClearingThePickWhileAToastShowsLeavesTheToast) {
  page_ready();
  post_notice_pick_hint(notice_, Toast{"toast.fieldPick.hint"});
  settle();
  toast("toast.copyFailed");
  post_notice_clear_pick(notice_);
  settle();
  EXPECT_TRUE(events("notice:clear").empty());
  EXPECT_FALSE(notice_->pick_hint.get());
  advance(3200ms, {1, 1});
  EXPECT_FALSE(shown()) << "with no bar left the window hides";
}

TEST_F(NoticeRoadTest, CollapsingTheBarTwicePostsOnce) {
  page_ready();
  post_notice_pick_hint(notice_, Toast{"toast.fieldPick.wait"});
  settle();
  set_pick_hint_collapsed(notice_, true);
  set_pick_hint_collapsed(notice_, true);
  settle();
  EXPECT_EQ(events("notice:show").size(), 2u) << "shown, then once again collapsed";
  EXPECT_TRUE(last("notice:show")["collapsed"].get<bool>());
  // The 608-DIP window is clipped to the 140-DIP pill in its middle.
  const auto region = desktop_.windows().snapshot(window("notice"))->region.value();
  EXPECT_EQ(region.rect, (os::Rect{234, 10, 234 + 140 + 1, 10 + 44 + 1}));
  EXPECT_EQ(rect(), (os::Rect{656, 0, 656 + 608, 96})) << "at the top of the foreground window's monitor";
}

TEST_F(NoticeRoadTest, OnlyTheWaitAndPointHintsCollapse) {
  page_ready();
  notice_->bar_collapsed.store(true);
  post_notice_pick_hint(notice_, Toast{"toast.fieldPick.other"});
  settle();
  EXPECT_FALSE(last("notice:show").contains("collapsed"));
  EXPECT_EQ(desktop_.windows().snapshot(window("notice"))->region->rect, (os::Rect{22, 10, 22 + 564 + 1, 10 + 44 + 1}));
}

TEST_F(NoticeRoadTest, ACopyFromAnExcludedProgramIsToldInTheNoticeWindow) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.excluded_apps = {{"KeePass"}}; }));
  page_ready();
  desktop_.processes().install_executable("C:\\KeePass\\KeePass.exe", os::VersionResource::described("KeePass"));
  os::ProgramStart start;
  start.image_path = "C:\\KeePass\\KeePass.exe";
  const os::Hwnd vault = desktop_.windows().create_foreign_window(
      {.process_id = desktop_.processes().start_program(start), .class_name = "Vault", .title = "Vault"});
  desktop_.windows().user_activates(vault);
  ASSERT_TRUE(desktop_.clipboard().copy({vault, {os::unicode_text_data("correct horse")}}));
  settle();
  desktop_.clock().advance(120ms);
  settle();
  settle();
  ASSERT_EQ(events("notice:show").size(), 1u);
  EXPECT_EQ(events("notice:show")[0].payload,
            R"({"message":{"key":"toast.discardedExcludedApp","args":{"app":"KeePass"},)"
            R"("settingsLink":{"section":"privacy","intent":"showExcludedApps"}},"corner":"bottomRight"})");
  // With the setting off, the next refusal is not told.
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.notify_discarded_copies = false; }));
  ASSERT_TRUE(desktop_.clipboard().copy({vault, {os::unicode_text_data("another one")}}));
  settle();
  desktop_.clock().advance(120ms);
  settle();
  EXPECT_EQ(events("notice:show").size(), 1u);
}

TEST_F(NoticeRoadTest, WithoutATrayOrAWindowInFrontAToastGoesWhereTheLastOneWent) {
  page_ready();
  desktop_.monitors().set_taskbar(std::nullopt);
  desktop_.windows().destroy_foreign_window(editor_);
  ASSERT_EQ(desktop_.windows().get_foreground_window(), 0u);
  const os::Rect before = rect();
  toast("toast.first");
  EXPECT_TRUE(log_.contains("placing the notice window failed: "));
  EXPECT_EQ(rect(), (os::Rect{before.left, before.top, before.left + 430, before.top + 140})) << "stays, at a toast's size";
  EXPECT_EQ(last("notice:show")["corner"], "bottomRight");

  // Once a toast was placed, the next one without a place goes there.
  desktop_.monitors().set_taskbar(os::Taskbar{os::TaskbarEdge::kBottom, {0, 1040, 1920, 1080}});
  toast("toast.second");
  ASSERT_EQ(rect(), (os::Rect{1490, 900, 1920, 1040}));
  desktop_.monitors().set_taskbar(std::nullopt);
  toast("toast.third");
  EXPECT_EQ(rect(), (os::Rect{1490, 900, 1920, 1040}));
}

TEST_F(NoticeRoadTest, ThePopupOpeningOverACopyConfirmationHidesIt) {
  page_ready();
  // The copy confirmation, as the copy notice shows it.
  post_notice_job(notice_, [this](NoticeRecord& s) {
    const std::uint64_t n = s.sequence.fetch_add(1) + 1;
    s.copied_token.store(n);
    desktop_.windows().show_window(window("notice"), os::kSwShowNoActivate);
  });
  settle();
  ASSERT_TRUE(shown());
  show_popup(*popup_, std::nullopt, {PopupRequestKind::BySettings});
  settle();
  EXPECT_FALSE(shown());
  EXPECT_EQ(events("notice:hidden").size(), 1u);
  // A toast in the notice window stays when the popup opens.
  hide_popup_for_test();
  toast("toast.copyFailed");
  show_popup(*popup_, std::nullopt, {PopupRequestKind::BySettings});
  settle();
  EXPECT_TRUE(shown());
}

TEST_F(NoticeRoadTest, TheCopyConfirmationStaysASecondUnlessThePopupIsBack) {
  page_ready();
  const core::ScreenRect card{200, 300, 252, 120};
  desktop_.windows().show_window(window("popup"), os::kSwShowNoActivate);
  show_copy_confirmation(*notice_, window("popup"), card);
  settle();
  EXPECT_TRUE(events("notice:copied").empty()) << "the popup came back: no card over it";
  desktop_.windows().show_window(window("popup"), os::kSwHide);

  show_copy_confirmation(*notice_, window("popup"), card);
  settle();
  ASSERT_EQ(events("notice:copied").size(), 1u);
  EXPECT_EQ(last("notice:copied"), notice_->sequence.load());
  EXPECT_EQ(notice_->copied_token.load(), notice_->sequence.load());
  EXPECT_EQ(rect(), (os::Rect{200, 300, 452, 420}));
  EXPECT_TRUE(desktop_.windows().snapshot(window("notice"))->ex_style & os::kWsExTransparent);
  advance(999ms, {1, 0});
  EXPECT_TRUE(shown());
  advance(1ms, {1, 1});
  EXPECT_FALSE(shown());
}

TEST_F(NoticeRoadTest, AMissingNoticeWindowOrAHandleThatIsNoWindowIsLoggedAndNothingElse) {
  page_ready();
  const os::Hwnd real = window("notice");
  shell_.set_window_handle("notice", 0xdead);
  toast("toast.copyFailed");
  EXPECT_TRUE(log_.contains("showing the notice window failed: 0xdead is not a window"));
  EXPECT_EQ(notice_->timers->counts().sleeps, 0u) << "no timed hide for a toast that was not shown";
  shell_.set_window_handle("notice", std::nullopt);
  toast("toast.copyFailed");
  EXPECT_TRUE(log_.contains("notice window is missing"));
  EXPECT_FALSE(desktop_.windows().is_window_visible(real));
}

// What the start hands the notice window for field assist: whether the popup is up, where a card
// of 168 DIP goes, and the preview replaced, forwarded on field assist's channel while it listens.
TEST_F(NoticeRoadTest, TheStartsHooksAnswerForThePopupThePlacementAndFieldAssist) {
  EXPECT_FALSE(notice_->popup_visible());
  desktop_.windows().show_window(window("popup"), os::kSwShowNoActivate);
  EXPECT_TRUE(notice_->popup_visible());
  hide_popup_for_test();
  EXPECT_FALSE(notice_->popup_visible());

  const auto card = notice_->place_card();
  ASSERT_TRUE(card);
  EXPECT_EQ(card, place_notice_window(*notice_, 168, core::reminder_card_rect));
  EXPECT_EQ(card->rect.height, 168) << "at 96 DPI";

  notice_->preview_replaced(5);  // no field assist: dropped
  auto assist = shell_.state().find<FieldAssistRecord>();
  ASSERT_TRUE(assist) << "the start registers field assist's record";
  std::vector<FieldAssistReply> heard;
  bool listening = true;
  assist->seams.channel = [&](FieldAssistReply reply) {
    if (listening) heard.push_back(reply);
    return listening;
  };
  notice_->preview_replaced(7);
  listening = false;
  notice_->preview_replaced(8);  // a closed channel drops it
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(std::get<PreviewReplaced>(heard[0]), (PreviewReplaced{7}));
}

}  // namespace
}  // namespace qm::app
