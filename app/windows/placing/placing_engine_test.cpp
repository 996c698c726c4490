// Positioning mode's engine over a real start on the simulated desktop: a scripted pointer drags
// and resizes the popup and the queue window while the test runs the event loop.
#include "app/windows/placing/testing/placing_fixture.h"

namespace qm::app {
namespace {

using namespace testing_placing;

class PlacingEngineTest : public PlacingFixture {};

constexpr ScreenRect kPlacedPopup{700, 300, 400, 530};

TEST_F(PlacingEngineTest, APressReleasedWithinFourDipMovesNothing) {
  begin(popup_alone(kPlacedPopup));
  const std::size_t before = states_sent();
  drag(PlacingPart::Popup, {held(0, 900, 310), held(8, 904, 306), released(16, 904, 306)});
  EXPECT_EQ(rect_of(popup_hwnd(*popup_)), kPlacedPopup);
  EXPECT_EQ(session().popup_shown, kPlacedPopup);
  EXPECT_FALSE(session().popup_moved_freely);
  EXPECT_FALSE(session().remembered_popup_place);
  EXPECT_LE(states_sent(), before + 1);  // the drag's start may announce the state once
}

TEST_F(PlacingEngineTest, ADraggedPopupBecomesCustomInCursorModeAndKeepsFocusModeWithACustomFallback) {
  struct Row {
    core::PlacingMode mode;
    const char* popup;
    const char* fallback;
  };
  const Row rows[] = {{core::PlacingMode::Cursor, "custom", nullptr}, {core::PlacingMode::Focus, "focus", "custom"}};
  for (const Row& row : rows) {
    PlacingSession s = popup_alone(kPlacedPopup);
    s.popup_mode = row.mode;
    begin(s);
    drag(PlacingPart::Popup, {held(0, 900, 310), held(8, 950, 360), held(16, 1000, 400), released(24, 1000, 400)});
    EXPECT_EQ(rect_of(popup_hwnd(*popup_)), (ScreenRect{800, 390, 400, 530})) << row.popup;
    const auto state = last_state();
    EXPECT_EQ(state["popup"], row.popup);
    if (row.fallback) EXPECT_EQ(state["popupFallback"], row.fallback);
    else EXPECT_TRUE(state["popupFallback"].is_null());
    ASSERT_TRUE(session().remembered_popup_place) << row.popup;
    EXPECT_EQ(session().remembered_popup_place->dip_x, 800);
    EXPECT_EQ(session().remembered_popup_place->dip_y, 390);
    end_queue_placing(*popup_);
    settle();
  }
}

TEST_F(PlacingEngineTest, HoldingTheButtonForTwoMinutesEndsTheDragAndTheEndStepRuns) {
  begin(popup_alone(kPlacedPopup));
  const auto started = desktop_.clock().steady_now();
  drag(PlacingPart::Popup, {held(0, 900, 310), held(8, 700, 100)});
  EXPECT_GE(desktop_.clock().steady_now() - started, std::chrono::seconds(120));
  EXPECT_LT(desktop_.clock().steady_now() - started, std::chrono::seconds(121));
  EXPECT_EQ(rect_of(popup_hwnd(*popup_)), (ScreenRect{500, 90, 400, 530}));
  EXPECT_TRUE(session().remembered_popup_place);  // remembered by the end step
}

TEST_F(PlacingEngineTest, WithSwappedButtonsTheRightButtonDrivesTheDrag) {
  desktop_.windows().set_system_metric(os::kSmSwapButton, 1);
  begin(popup_alone(kPlacedPopup));
  const auto right = [](std::int64_t at, std::int32_t x, std::int32_t y) {
    return os::PointerStep{milliseconds(at), {x, y}, {.left = false, .right = true}};
  };
  drag(PlacingPart::Popup, {right(0, 900, 310), right(8, 920, 330), released(16, 920, 330)});
  EXPECT_EQ(rect_of(popup_hwnd(*popup_)), (ScreenRect{720, 320, 400, 530}));
  // The left button alone drives nothing now.
  drag(PlacingPart::Popup, {held(0, 920, 330), held(8, 1000, 400), released(16, 1000, 400)});
  EXPECT_EQ(rect_of(popup_hwnd(*popup_)), (ScreenRect{720, 320, 400, 530}));
}

TEST_F(PlacingEngineTest, AQueueWindowGoingWithThePopupStaysOnItsMonitorAsADraggedSpot) {
  os::MonitorLayout side;
  side.bounds = {1920, 0, 3840, 1080};
  side.work = {1920, 0, 3840, 1040};
  side.device_name = "\\\\.\\DISPLAY2";
  side.friendly_name = "Side";
  desktop_.monitors().add_monitor(side);
  PlacingSession s = popup_alone(kPlacedPopup);
  s.queue_part = true;
  s.queue_at_popup = true;
  s.rows_shown = 1;
  s.queue_home = s.queue_shown = {700, 176, 400, 118};
  begin(s);
  const ScreenRect start = rect_of(queue_window_hwnd(*popup_));
  drag(PlacingPart::Queue, {held(0, start.x + 10, start.y + 10), held(8, 2500, 500), released(16, 2500, 500)});
  const ScreenRect landed = rect_of(queue_window_hwnd(*popup_));
  EXPECT_LE(landed.x + landed.width, 1920);  // kept on the popup's monitor
  EXPECT_TRUE(std::holds_alternative<QueueSpotDragged>(*session().queue_spot));
  EXPECT_EQ(last_state()["queue"]["spot"], "custom");
  EXPECT_TRUE(last_state()["queue"]["atPopup"]);
}

TEST_F(PlacingEngineTest, APopupPushedAsideReturnsHomeWhenTheQueueWindowIsDraggedAway) {
  PlacingSession s = with_own_queue(kPlacedPopup, {1200, 400, 360, 118});
  s.popup_shown = {500, 300, 400, 530};  // pushed left by the queue window
  begin(s);
  drag(PlacingPart::Queue, {held(0, 1210, 410), held(8, 1510, 210), held(16, 1510, 110), released(24, 1510, 110)});
  EXPECT_EQ(session().popup_shown, kPlacedPopup);
  EXPECT_EQ(rect_of(popup_hwnd(*popup_)), kPlacedPopup);
  EXPECT_EQ(session().queue_own_placement, Placement::Custom);
  ASSERT_TRUE(session().remembered_queue_place);
  EXPECT_EQ(session().remembered_queue_place->position.dip_x, 1499);
}

TEST_F(PlacingEngineTest, AResizeIntoAnOwnPlacedQueueWindowStopsAtTheGap) {
  PlacingSession s = with_own_queue(kPlacedPopup, {1300, 300, 360, 118});
  s.popup_place = Placement::Custom;
  begin(s);
  desktop_.monitors().script_pointer({held(0, 1100, 500), held(8, 1400, 500), released(16, 1400, 500)});
  start_placing_thread(popup_, PlacingPart::Popup, 2);  // east
  finish_drag();
  EXPECT_EQ(session().popup_shown, (ScreenRect{700, 300, 594, 530}));  // 1300 - 6
  EXPECT_EQ(rect_of(popup_hwnd(*popup_)).width, 594);
}

TEST_F(PlacingEngineTest, EndingTheModeMidDragEndsTheThread) {
  begin(popup_alone(kPlacedPopup));
  const auto started = desktop_.clock().steady_now();
  desktop_.monitors().script_pointer({held(0, 900, 310), held(8, 950, 350)});
  ASSERT_TRUE(start_window_drag(popup_, PlacingPart::Popup));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(shell_.wait_for_posted());
    shell_.run_posted();
  }
  ASSERT_TRUE(end_queue_placing(*popup_));
  finish_drag();
  EXPECT_FALSE(placing_snapshot(*popup_));
  EXPECT_LT(desktop_.clock().steady_now() - started, std::chrono::seconds(1));  // long before the two minutes
}

TEST_F(PlacingEngineTest, TwoQuickPressesStartOneThread) {
  begin(popup_alone(kPlacedPopup));
  desktop_.monitors().script_pointer({held(0, 900, 310), held(8, 950, 350), released(800, 950, 350)});
  start_placing_thread(popup_, PlacingPart::Popup, kPlacingMove);
  const auto first = popup_->placing.thread.get_id();
  start_placing_thread(popup_, PlacingPart::Popup, kPlacingMove);
  EXPECT_EQ(popup_->placing.thread.get_id(), first);
  finish_drag();
  EXPECT_EQ(rect_of(popup_hwnd(*popup_)), (ScreenRect{750, 340, 400, 530}));
}

TEST_F(PlacingEngineTest, AnEqualStateIsNotSentAgain) {
  begin(popup_alone(kPlacedPopup));
  emit_placing_state(*popup_, false);
  const std::size_t once = states_sent();
  emit_placing_state(*popup_, false);
  EXPECT_EQ(states_sent(), once);
  EXPECT_EQ(last_state().dump(),
            R"({"popup":"center","popupFallback":null,"queue":null,"popupMonitor":{"monitor":"activeWindow","fixedMonitor":null},"queueMonitor":null,"queueList":null})");
}

TEST_F(PlacingEngineTest, ThePopupsSizeInDipFollowsItsMonitorsDpi) {
  os::MonitorLayout sharp;
  sharp.bounds = {0, 0, 2880, 1620};
  sharp.work = {0, 0, 2880, 1560};
  sharp.dpi = 144;
  sharp.primary = true;
  desktop_.monitors().update_monitor(desktop_.monitors().primary_monitor(), sharp);
  begin(popup_alone({100, 100, 600, 795}));
  EXPECT_EQ(popup_size_dip(*popup_), (core::PopupDipSize{400, 530}));
}

}  // namespace
}  // namespace qm::app
