#include "platform/key_capture/mouse_hook.h"

#include <limits>

#include "platform/key_capture/key_capture_hooks.h"
#include "platform/key_capture/testing/capture_fixture.h"

namespace qm::platform {
namespace {

namespace msg = capture_message;
namespace ev = capture_event;
using testing::CapturedMessages;

constexpr std::uint32_t kOnScreenKeyboard = 6200;
constexpr std::uint32_t kBrowserProcess = 6300;
constexpr std::uint32_t kShell = 6400;
constexpr os::Rect kQueueRect{1500, 100, 1800, 400};
constexpr os::Rect kKeyboardRect{100, 800, 900, 1000};
constexpr os::Rect kTaskbarRect{0, 1040, 1920, 1080};
constexpr os::Rect kBrowserRect{2000, 100, 2800, 700};
constexpr os::Point kNowhere{1950, 900};

class MouseHookTest : public testing::CaptureFixture {
 protected:
  MouseHookTest() {
    queue_ = own_window(kQueueRect);
    notice_ = own_window({1500, 500, 1800, 600});
    capture_.set_own_windows(notice_, queue_);
  }

  void click_at(os::Point at) {
    input().click(at);
    ASSERT_TRUE(windows().wait_until_idle());
  }
  void right_click_at(os::Point at) {
    input().move_mouse(at);
    input().mouse_button(os::kVkRButton, true);
    input().mouse_button(os::kVkRButton, false);
    ASSERT_TRUE(windows().wait_until_idle());
  }

  os::Hwnd queue_ = 0;
  os::Hwnd notice_ = 0;
};

TEST_F(MouseHookTest, AClickOnTheDesktopWhileThePopupIsVisibleEndsTheCaptureAndTheKeysAreLost) {
  open_popup();
  click_at(kNowhere);
  auto seen = seen_.wait_for<msg::KeysLost>();
  EXPECT_EQ(CapturedMessages::of<msg::EndedAtClick>(seen_.snapshot()),
            std::vector<msg::EndedAtClick>{{.popup_visible = true}});
  EXPECT_FALSE(capture_.key_capture_active());
  ASSERT_TRUE(windows().wait_until_idle());
  EXPECT_EQ(input().installed_hooks(), 1u) << "the mouse hook goes with the capture";
}

TEST_F(MouseHookTest, ClicksInsideThePopupTheQueueOrAnOnScreenKeyboardKeepTheCapture) {
  other_program_window(kOnScreenKeyboard, kKeyboardRect, os::kWsExNoActivate);
  open_popup();
  for (os::Point at : {os::Point{1100, 200}, os::Point{1600, 200}, os::Point{500, 900}}) {
    click_at(at);
    EXPECT_TRUE(capture_.key_capture_active()) << at.x << "," << at.y;
  }
  EXPECT_TRUE(CapturedMessages::of<msg::EndedAtClick>(seen_.settled()).empty());
}

TEST_F(MouseHookTest, AClickOnTheTrayIconKeepsTheCaptureAndTheTaskbarComingToTheFrontDoesNotEndIt) {
  other_program_window(kShell, kTaskbarRect);
  capture_.set_tray_area(TrayRect{1800, 1045, 24, 30});
  open_popup();
  click_at({1810, 1050});
  auto during = seen_.wait_for<msg::ForegroundDuringCapture>();
  EXPECT_EQ(during, std::vector<msg::ForegroundDuringCapture>{{.ended = false}});
  EXPECT_TRUE(capture_.key_capture_active());
}

TEST_F(MouseHookTest, AClickOnTheTaskbarBesideTheTrayIconEndsTheCapture) {
  other_program_window(kShell, kTaskbarRect);
  capture_.set_tray_area(TrayRect{1800, 1045, 24, 30});
  open_popup();
  click_at({300, 1050});
  seen_.wait_for<msg::KeysLost>();
  EXPECT_FALSE(capture_.key_capture_active());
}

// The tray reports any 32-bit rectangle; the distances across the largest ones do not fit in 32
// bits, and once let a click far from the icon count as on it.
struct TrayClick {
  TrayRect area;
  os::Point at;
  bool keeps;
};

class MouseHookTrayAreaTest : public MouseHookTest, public ::testing::WithParamInterface<TrayClick> {};

TEST_P(MouseHookTrayAreaTest, AClickKeepsTheCaptureOnlyInsideTheTrayArea) {
  other_program_window(kShell, kTaskbarRect);
  capture_.set_tray_area(GetParam().area);
  open_popup();
  click_at(GetParam().at);
  if (GetParam().keeps) {
    seen_.wait_for<msg::ForegroundDuringCapture>();
    EXPECT_TRUE(capture_.key_capture_active());
  } else {
    seen_.wait_for<msg::KeysLost>();
    EXPECT_FALSE(capture_.key_capture_active());
  }
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
INSTANTIATE_TEST_SUITE_P(HugeAreas, MouseHookTrayAreaTest,
                         ::testing::Values(TrayClick{{kMin, 1045, kMax, 30}, {300, 1050}, false},
                                           TrayClick{{kMin, kMin, kMax, kMax}, {1810, 1050}, false},
                                           TrayClick{{1800, 1045, kMax, kMax}, {1810, 1050}, true},
                                           TrayClick{{-100, 1045, kMax, 30}, {1810, 1050}, true},
                                           TrayClick{{1800, 1045, -4, 30}, {1801, 1050}, false}));

TEST_F(MouseHookTest, AnotherProgramComingToTheFrontEndsTheCaptureAndTheKeysAreLost) {
  const os::Hwnd browser = other_program_window(kBrowserProcess, kBrowserRect);
  open_popup();
  windows().user_activates(browser);
  ASSERT_TRUE(windows().wait_until_idle());
  seen_.wait_for<msg::KeysLost>();
  EXPECT_EQ(CapturedMessages::of<msg::ForegroundDuringCapture>(seen_.snapshot()),
            std::vector<msg::ForegroundDuringCapture>{{.ended = true}});
  EXPECT_FALSE(capture_.key_capture_active());
}

TEST_F(MouseHookTest, AClickBreaksTheTypedTextOfTheTypingWatch) {
  ASSERT_TRUE(capture_.start_key_capture());
  capture_.set_typing_watch(true, true, {TriggerText{"sig"}}, std::nullopt);
  ASSERT_TRUE(windows().wait_until_idle());
  EXPECT_EQ(input().installed_hooks(), 2u) << "the watch wants clicks";
  click_at({400, 400});
  seen_.wait_for<msg::TypingInterrupted>();
  EXPECT_FALSE(CapturedMessages::of<msg::ResetTyping>(seen_.snapshot()).empty());
  capture_.set_typing_watch(false, true, {}, std::nullopt);
  ASSERT_TRUE(windows().wait_until_idle());
  EXPECT_EQ(input().installed_hooks(), 1u);
}

TEST_F(MouseHookTest, AFieldPickReportsTheFirstPrimaryClickOnAnotherProgramsWindowOnly) {
  const os::Hwnd browser = other_program_window(kBrowserProcess, kBrowserRect);
  ASSERT_TRUE(capture_.begin_field_pick());
  click_at({1100, 200});  // the program's own popup window
  right_click_at({2100, 200});
  click_at({2200, 300});
  click_at({2300, 300});
  auto clicks = seen_.wait_for<msg::PickClick>();
  EXPECT_EQ(CapturedMessages::of<msg::PickClick>(seen_.settled()),
            (std::vector<msg::PickClick>{{2200, 300, browser}}));
  EXPECT_EQ(capture_.pick_state(), kPickTaken);
}

TEST_F(MouseHookTest, WithTheButtonsSwappedOnlyRightClicksTakePartInAPick) {
  const os::Hwnd browser = other_program_window(kBrowserProcess, kBrowserRect);
  windows().set_system_metric(os::kSmSwapButton, 1);
  ASSERT_TRUE(capture_.begin_field_pick());
  click_at({2200, 300});
  EXPECT_EQ(capture_.pick_state(), kPickRunning);
  right_click_at({2100, 200});
  EXPECT_EQ(seen_.wait_for<msg::PickClick>(), (std::vector<msg::PickClick>{{2100, 200, browser}}));
}

TEST_F(MouseHookTest, APickWithNoInputEndsAfterTwoMinutes) {
  ASSERT_TRUE(capture_.begin_field_pick());
  desktop_.clock().advance(std::chrono::milliseconds(kPickTimeoutMs - 1));
  ASSERT_TRUE(windows().wait_until_idle());
  EXPECT_EQ(capture_.pick_state(), kPickRunning);
  desktop_.clock().advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(windows().wait_until_idle());
  EXPECT_EQ(CapturedMessages::forwarded<ev::Signal>(seen_.wait_until([](const auto& m) {
              return !CapturedMessages::forwarded<ev::Signal>(m).empty();
            })),
            (std::vector<ev::Signal>{{kSignalPickEnded, 1, 0}}));
  EXPECT_EQ(capture_.pick_state(), kPickNone);
  ASSERT_TRUE(windows().wait_until_idle());
  EXPECT_EQ(input().installed_hooks(), 1u);
}

TEST_F(MouseHookTest, APickCannotBeginWhileThePopupCaptures) {
  open_popup();
  EXPECT_FALSE(capture_.begin_field_pick());
  EXPECT_EQ(capture_.pick_state(), kPickNone);
}

TEST_F(MouseHookTest, DuringAPickAnotherProgramInFrontIsReportedAndAnOwnWindowEndsIt) {
  const os::Hwnd browser = other_program_window(kBrowserProcess, kBrowserRect);
  ASSERT_TRUE(capture_.begin_field_pick());
  windows().user_activates(browser);
  ASSERT_TRUE(windows().wait_until_idle());
  EXPECT_EQ(seen_.wait_for<msg::PickForeground>(), std::vector<msg::PickForeground>{{browser}});
  windows().user_activates(queue_);
  ASSERT_TRUE(windows().wait_until_idle());
  EXPECT_EQ(capture_.pick_state(), kPickRunning) << "the queue window does not end a pick";
  const os::Hwnd settings = own_window({200, 200, 600, 600});
  windows().user_activates(settings);
  ASSERT_TRUE(windows().wait_until_idle());
  EXPECT_EQ(capture_.pick_state(), kPickNone);
  auto signals = CapturedMessages::forwarded<ev::Signal>(
      seen_.wait_until([](const auto& m) { return !CapturedMessages::forwarded<ev::Signal>(m).empty(); }));
  EXPECT_EQ(signals, (std::vector<ev::Signal>{{kSignalPickEnded, 0, 0}}));
}

}  // namespace
}  // namespace qm::platform
