// The queue window on the real start: shown beside the open popup or on its own, faded in and
// out on the desktop's clock, placed, moved, and fed by the queue page's commands.
#include "app/queue/queue_window_refresh.h"

#include <chrono>

#include "app/queue/move_queue_window.h"
#include "app/queue/testing/queue_road_fixture.h"
#include "app/windows/notice/notice_timers.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_request.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/popup/show_popup.h"
#include "app/windows/queue/queue_window_record.h"
#include "os/simulated/simulated_monitors.h"
#include "platform/window/window_style.h"

namespace qm::app {
namespace {

using core::ScreenRect;
using std::chrono::milliseconds;
using testing_queue::ordered_json;

class QueueWindowTest : public testing_queue::QueueRoadFixture {
 public:
  QueueWindowRecord& window_state() { return *popup_->queue; }
  NoticeTimers& timers() { return *popup_->queue->timers; }
  os::Hwnd queue_window() { return *queue_window_hwnd(*popup_); }
  os::Hwnd popup_window() { return *popup_hwnd(*popup_); }
  bool queue_shown() { return desktop_.windows().is_window_visible(queue_window()); }
  ScreenRect rect_of(os::Hwnd window) {
    const os::Rect r = desktop_.windows().get_window_rect(window).value();
    return {r.left, r.top, r.width(), r.height()};
  }
  ScreenRect queue_rect() { return rect_of(queue_window()); }

  // The queue page's own command.
  ordered_json page(std::string_view command, const ordered_json& args = ordered_json::object()) {
    auto answer = shell_.invoke("queue", std::string(command), args).wait();
    settle();
    EXPECT_TRUE(answer && answer->ok) << command << ": " << (answer ? answer->text : "no answer");
    return answer && answer->ok ? ordered_json::parse(answer->text) : ordered_json();
  }
  std::vector<ordered_json> fades() {
    std::vector<ordered_json> out;
    for (const auto& d : events("queue-window:fade", "queue")) out.push_back(ordered_json::parse(d.payload));
    return out;
  }
  ordered_json last_fade() { return fades().empty() ? ordered_json() : fades().back(); }
  std::size_t data_sent() { return events("queue-window:data", "queue").size(); }
  ordered_json last_data() {
    auto all = events("queue-window:data", "queue");
    return all.empty() ? ordered_json() : ordered_json::parse(all.back().payload);
  }
  static ordered_json fade(bool shown, bool instant) { return {{"shown", shown}, {"instant", instant}}; }

  std::size_t rows() { return queue_window_rows(); }
  void queue_texts(int n) {
    const std::size_t want = rows() + n;
    for (int i = 0; i < n; ++i) queue().queue_append(text_clip(fmt::format("queued text {}", i)));
    queue_window_caught_up(want);
  }
  // Time passes on the desktop's clock until `jobs` more of the window's timers have ended; what
  // they posted runs.
  void pass(milliseconds by, std::size_t jobs = 1) {
    const auto before = timers().counts();
    desktop_.clock().advance(by);
    ASSERT_TRUE(timers().wait_for({0, before.jobs_done + jobs})) << "the queue window's timers did not come due";
    settle();
  }
  void refresh() {
    post_queue_window_refresh(window_state());
    settle();
  }
  bool moving() {
    std::lock_guard lock(window_state().lock);
    return window_state().gliding || window_state().fading_across;
  }
  // One 8 ms step of the clock: a glide wakes, posts its step and sleeps again (or ends); a
  // cross-fade's pause comes nearer.
  void step() {
    const auto seen = timers().counts();
    desktop_.clock().advance(milliseconds(8));
    if (window_state().gliding) {
      ASSERT_TRUE(timers().wait_past(seen));
    }
    settle();
  }
  // Glides and cross-fades run to their end.
  void finish_moves() {
    for (int i = 0; i < 60 && moving(); ++i) {
      bool fading = false;
      {
        std::lock_guard lock(window_state().lock);
        fading = window_state().fading_across;
      }
      if (fading) pass(milliseconds(120));
      else step();
    }
    ASSERT_FALSE(moving());
  }
  void open_popup() {
    show_popup(*popup_, std::nullopt, PopupRequest{.kind = PopupRequestKind::BySettings});
    settle();
    ASSERT_TRUE(desktop_.windows().is_window_visible(popup_window()));
  }
  // The page has loaded, two clips are queued, the popup is open and its page asks for the window.
  void shown_beside_popup() {
    page("queue_window_ready");
    queue_texts(2);
    open_popup();
    ASSERT_FALSE(queue_shown()) << "nothing marked or asked: the popup shows its own queue part";
    value("queue_window_ask", {{"open", true}});
    ASSERT_TRUE(queue_shown());
    pass(milliseconds(40));
    // The popup's opening rebuilds the rows on their own thread: that refresh would place the
    // window again behind a test's own moves.
    queue_window_caught_up(2);
  }
  // The user dragged the window to 40, 50 DIP on the monitor of this identity and work area.
  void dragged_to(std::string monitor_id, core::ScreenRect work_area) {
    {
      std::lock_guard lock(window_state().place_lock);
      window_state().dragged_place = QueueDraggedPlace{.monitor_id = std::move(monitor_id),
                                                       .monitor_name = "\\\\.\\DISPLAY9",
                                                       .work_area = work_area,
                                                       .dip_x = 40,
                                                       .dip_y = 50,
                                                       .placement = QueuePlacement::Popup};
    }
    refresh();
  }
  void animations(bool on) { desktop_.windows().set_system_parameter(os::kSpiGetClientAreaAnimation, on ? 1u : 0u); }
};

TEST_F(QueueWindowTest, ShownBesideTheOpenPopupTransparentThenFadedIn40MsLater) {
  page("queue_window_ready");
  EXPECT_EQ(last_fade(), fade(false, true)) << "the page starts faded out";
  queue_texts(2);
  open_popup();
  EXPECT_FALSE(queue_shown());
  value("queue_window_ask", {{"open", true}});
  ASSERT_TRUE(queue_shown());
  EXPECT_EQ(last_fade(), fade(false, true)) << "shown transparent";
  EXPECT_EQ(last_data()["total"], 2);
  EXPECT_TRUE(log_.contains("queue window: Hidden -> OpenInPopup (queue length 2, pinned false, popup open true)"));
  EXPECT_TRUE(log_.contains("queue window shown: OpenInPopup"));

  // Beside the popup, 6 DIP away, as wide as the popup and never narrower than 360 DIP.
  const ScreenRect popup = rect_of(popup_window());
  const ScreenRect card = queue_rect();
  EXPECT_EQ(card.x, popup.x);
  EXPECT_EQ(card.width, std::max(popup.width, 360));
  EXPECT_EQ(card.height, 2 * 40 + 36);
  EXPECT_TRUE(card.y + card.height == popup.y - 6 || card.y == popup.y + popup.height + 6)
      << card.x << "," << card.y << " " << card.width << "x" << card.height;
  EXPECT_NE(desktop_.windows().get_foreground_window(), queue_window()) << "it never takes the focus";

  pass(milliseconds(39), 0);
  EXPECT_EQ(last_fade(), fade(false, true));
  pass(milliseconds(1));
  EXPECT_EQ(last_fade(), fade(true, false)) << "faded in once drawn";
}

TEST_F(QueueWindowTest, ItGoesWithThePopup) {
  shown_beside_popup();
  const ScreenRect popup = rect_of(popup_window());
  ASSERT_TRUE(popup_->styles->move_window_dpi(popup_window(), 800, 400, popup.width, popup.height));
  refresh();
  EXPECT_EQ(queue_rect(), (ScreenRect{800, 400 - 6 - 116, std::max(popup.width, 360), 116}))
      << "the same mode snaps to its place above the popup";
  EXPECT_FALSE(moving());
}

TEST_F(QueueWindowTest, AHideFadesOutFirstAndTheRecheckAt150MsHides) {
  shown_beside_popup();
  hide_popup(*popup_, false);
  settle();
  EXPECT_TRUE(queue_shown());
  EXPECT_EQ(last_fade(), fade(false, false));
  EXPECT_FALSE(window_state().asked.load()) << "closing the popup ends what its page asked";
  const std::size_t fades_then = fades().size();
  desktop_.clock().advance(milliseconds(100));
  refresh();
  EXPECT_TRUE(queue_shown()) << "a refresh within 120 ms of the fade changes nothing";
  EXPECT_EQ(fades().size(), fades_then);
  pass(milliseconds(50));
  EXPECT_FALSE(queue_shown()) << "the re-check 150 ms after the fade hides the window";
  EXPECT_TRUE(log_.contains("queue window: OpenInPopup -> Hidden"));
}

TEST_F(QueueWindowTest, AShowDuringTheFadeOutFadesBackInWithoutHiding) {
  shown_beside_popup();
  hide_popup(*popup_, false);
  settle();
  open_popup();
  value("queue_window_ask", {{"open", true}});
  EXPECT_EQ(last_fade(), fade(true, false));
  pass(milliseconds(150));
  EXPECT_TRUE(queue_shown()) << "the re-check finds the window wanted again";
}

TEST_F(QueueWindowTest, WithoutClientAreaAnimationsTheHideIsAtOnce) {
  shown_beside_popup();
  animations(false);
  hide_popup(*popup_, false);
  settle();
  EXPECT_FALSE(queue_shown());
  EXPECT_NE(last_fade(), fade(false, false));
}

TEST_F(QueueWindowTest, PinnedItStaysInTheTrayCornerAfterThePopupCloses) {
  shown_beside_popup();
  value("queue_window_pin", {{"pinned", true}});
  ASSERT_EQ(events("queue-window:pinned", "popup").size(), 1u);
  hide_popup(*popup_, false);
  settle();
  finish_moves();
  EXPECT_TRUE(queue_shown());
  EXPECT_TRUE(log_.contains("queue window: OpenInPopup -> Pinned"));
  // The popup opens at the caret, so nothing says where it would stand: the tray corner, 8 px in.
  const ScreenRect card = queue_rect();
  EXPECT_EQ(card.x + card.width, 1920 - 8);
  EXPECT_EQ(card.y + card.height, 1040 - 8);

  // Collapsed in the open popup, the pinned window gives way to the popup's own list.
  open_popup();
  finish_moves();
  value("queue_window_collapse", {{"collapsed", true}});
  pass(milliseconds(150));
  EXPECT_FALSE(queue_shown());
}

TEST_F(QueueWindowTest, AnUnchangedPinSendsNothingButRefreshes) {
  page("queue_window_ready");
  queue_texts(1);
  window_state().pinned.store(true);  // pinned, but nothing asked for a refresh since
  EXPECT_FALSE(queue_shown());
  value("queue_window_pin", {{"pinned", true}});
  EXPECT_TRUE(events("queue-window:pinned", "popup").empty());
  EXPECT_TRUE(queue_shown()) << "the refresh came all the same";
  EXPECT_EQ(value("queue_window_pinned"), true);
}

TEST_F(QueueWindowTest, DataIsSentOnlyWhenItChangedWhileVisibleButAlwaysBeforeAShow) {
  shown_beside_popup();
  const std::size_t sent = data_sent();
  refresh();
  EXPECT_EQ(data_sent(), sent) << "unchanged while visible";
  queue_texts(1);
  EXPECT_EQ(data_sent(), sent + 1);
  EXPECT_EQ(last_data()["total"], 3);
  animations(false);
  value("queue_window_ask", {{"open", false}});
  ASSERT_FALSE(queue_shown());
  value("queue_window_ask", {{"open", true}});
  ASSERT_TRUE(queue_shown());
  EXPECT_EQ(data_sent(), sent + 2) << "the same data again before the show";
}

TEST_F(QueueWindowTest, WhileDraggedItIsNotMovedButItsDataGoesOut) {
  shown_beside_popup();
  const ScreenRect before = queue_rect();
  window_state().drag_active.store(true);
  const ScreenRect popup = rect_of(popup_window());
  ASSERT_TRUE(popup_->styles->move_window_dpi(popup_window(), popup.x - 300, popup.y, popup.width, popup.height));
  const std::size_t sent = data_sent();
  queue_texts(1);
  EXPECT_EQ(queue_rect(), before);
  EXPECT_EQ(data_sent(), sent + 1);
  window_state().drag_active.store(false);
}

TEST_F(QueueWindowTest, ReadyWithAnEmptyQueueAnswersNoRowsAndStartsFadedOut) {
  const ordered_json data = page("queue_window_ready");
  EXPECT_EQ(data["rows"], ordered_json::array());
  EXPECT_EQ(data["total"], 0);
  EXPECT_EQ(data["visible"], 0);
  EXPECT_EQ(last_fade(), fade(false, true));
  EXPECT_FALSE(queue_shown());
  // The popup's page asks for it anyway: the empty card shows beside the popup.
  open_popup();
  value("queue_window_ask", {{"open", true}});
  EXPECT_TRUE(queue_shown());
}

TEST_F(QueueWindowTest, MarkingSetsAndNullUnmarks) {
  shown_beside_popup();
  const std::uint64_t first = queue().queue_entries().front().serial;
  value("queue_window_mark", {{"entry", first}});
  EXPECT_EQ(last_data()["marked"], first);
  value("queue_window_mark", {{"entry", nullptr}});
  EXPECT_TRUE(last_data()["marked"].is_null());
  value("queue_window_mark", {{"entry", 987654}});
  EXPECT_TRUE(last_data()["marked"].is_null()) << "an entry that is not listed is not marked";
  EXPECT_FALSE(run("queue_window_mark", {{"entry", "first"}}).ok);
}

TEST_F(QueueWindowTest, ADraggedPlaceIsForgottenOnReset) {
  shown_beside_popup();
  dragged_to("", {0, 0, 1920, 1040});
  EXPECT_EQ(queue_rect().x, 40);
  EXPECT_EQ(queue_rect().y, 50);
  EXPECT_EQ(last_data()["moved"], true);
  value("queue_window_reset");
  EXPECT_EQ(last_data()["moved"], false);
  EXPECT_NE(queue_rect().y, 50) << "back beside the popup";
}

TEST_F(QueueWindowTest, ADraggedPlaceOnAMonitorThatIsGoneIsPassedOver) {
  shown_beside_popup();
  const ScreenRect beside = queue_rect();
  dragged_to("\\\\?\\gone", {3000, 0, 1280, 1000});
  EXPECT_EQ(queue_rect(), beside);
}

TEST_F(QueueWindowTest, ASecondDragStartWhileOneRunsDoesNothing) {
  shown_beside_popup();
  window_state().drag_active.store(true);  // a drag runs
  const std::uint64_t generation = window_state().move_generation.load();
  value("queue_window_drag_start");
  EXPECT_EQ(window_state().move_generation.load(), generation);
  window_state().drag_active.store(false);
}

TEST_F(QueueWindowTest, TheListOfPlacesOutsidePositioningModeChangesNothing) {
  shown_beside_popup();
  EXPECT_TRUE(value("queue_placing_list", {{"open", true}}).is_null());
  std::lock_guard lock(window_state().lock);
  EXPECT_FALSE(window_state().queue_list_open);
}

TEST_F(QueueWindowTest, AnyChangedClipRebuildsTheRows) {
  shown_beside_popup();
  const Id first = queue().queue_entries().front().clip_id;
  ASSERT_TRUE(state_->store->remove_clip(first));
  (void)shell_.emit(EventTarget::all(), "clips:changed", nullptr);
  settle_until([&] { return rows() == 1; });
  EXPECT_EQ(last_data()["total"], 1);
}

TEST_F(QueueWindowTest, WithoutAQueueWindowItIsSaidOnceAndNothingElseHappens) {
  page("queue_window_ready");
  const os::Hwnd real = queue_window();
  shell_.set_window_handle("queue", std::nullopt);
  queue_texts(2);
  value("queue_window_pin", {{"pinned", true}});
  refresh();
  std::size_t said = 0;
  for (const auto& line : log_.lines()) said += line.message == "queue window is missing";
  EXPECT_EQ(said, 1u);
  EXPECT_FALSE(desktop_.windows().is_window_visible(real));
  shell_.set_window_handle("queue", real);
}

TEST_F(QueueWindowTest, SettingsEditedByHandKeepItOnTheScreen) {
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) {
    s.queue_shown = 9;
    s.queue_placement = QueuePlacement::Own;
    s.queue_own_placement = Placement::Custom;
    s.queue_own_monitor = MonitorChoice::Free;
    s.queue_own_position = CustomPopupPosition{.monitor_id = "\\\\?\\gone",
                                               .monitor = "\\\\.\\DISPLAY7",
                                               .work_area = {5000, 0, 1280, 1000},
                                               .dip_x = 9000,
                                               .dip_y = -300};
  }));
  page("queue_window_ready");
  queue_texts(7);
  value("queue_window_pin", {{"pinned", true}});
  ASSERT_TRUE(queue_shown());
  EXPECT_EQ(last_data()["visible"], 5) << "more than five rows count as five";
  const ScreenRect card = queue_rect();
  EXPECT_EQ(card.height, 5 * 40 + 36);
  EXPECT_EQ(card.x + card.width, 1920) << "held inside the work area of a monitor that is there";
  EXPECT_EQ(card.y, 0);
}

// Moves of a visible window whose mode changed (an animated move is due).
class QueueWindowMoveTest : public QueueWindowTest {
 public:
  void SetUp() override {
    QueueWindowTest::SetUp();
    shown_beside_popup();
    ASSERT_TRUE(popup_->styles->move_window_dpi(queue_window(), 100, 100, 400, 156));
  }
  void move(ScreenRect to) {
    move_queue_window(popup_, queue_window(), to, true, true);
    settle();
  }
};

TEST_F(QueueWindowMoveTest, FiveHundredPixelsGlideSevenHundredCrossFade) {
  move({600, 100, 400, 156});
  EXPECT_TRUE(window_state().gliding);
  EXPECT_NE(queue_rect().x, 600) << "not there at once";
  finish_moves();
  EXPECT_FALSE(window_state().gliding);
  EXPECT_EQ(queue_rect(), (ScreenRect{600, 100, 400, 156}));
  EXPECT_TRUE(log_.contains("queue window moved (glide): OpenInPopup, 400x156 at 100,100 -> 400x156 at 600,100"));

  const std::size_t fades_then = fades().size();
  move({600, 800, 400, 156});  // 700 px down
  EXPECT_EQ(last_fade(), fade(false, false)) << "out first";
  EXPECT_EQ(queue_rect().y, 100);
  pass(milliseconds(120));
  EXPECT_EQ(queue_rect(), (ScreenRect{600, 800, 400, 156}));
  EXPECT_EQ(last_fade(), fade(true, false));
  EXPECT_EQ(fades().size(), fades_then + 2);
}

TEST_F(QueueWindowMoveTest, GrowingDownwardOrUpwardWithItsCornerKeptSnaps) {
  move({100, 100, 400, 196});
  EXPECT_EQ(queue_rect(), (ScreenRect{100, 100, 400, 196}));
  move({100, 60, 400, 236});  // bottom and right edges kept
  EXPECT_EQ(queue_rect(), (ScreenRect{100, 60, 400, 236}));
  EXPECT_FALSE(window_state().gliding);
}

TEST_F(QueueWindowMoveTest, AnotherMonitorAlwaysCrossFades) {
  os::MonitorLayout right;
  right.bounds = {1920, 0, 3840, 1080};
  right.work = {1920, 0, 3840, 1040};
  desktop_.monitors().add_monitor(right);
  ASSERT_TRUE(popup_->styles->move_window_dpi(queue_window(), 1500, 100, 400, 156));
  move({1800, 100, 400, 156});  // 300 px, but its centre is on the other monitor
  EXPECT_EQ(last_fade(), fade(false, false));
  EXPECT_FALSE(window_state().gliding);
  pass(milliseconds(120));
  EXPECT_EQ(queue_rect().x, 1800);
}

TEST_F(QueueWindowMoveTest, ASecondMoveFiftyMillisecondsIntoAGlideWins) {
  move({600, 100, 400, 156});
  ASSERT_TRUE(window_state().gliding);
  for (int i = 0; i < 6; ++i) step();
  const std::uint64_t first = window_state().move_generation.load();
  move({300, 300, 400, 156});
  EXPECT_GT(window_state().move_generation.load(), first);
  finish_moves();
  for (int i = 0; i < 25; ++i) {  // any late step of the older glide changes nothing
    desktop_.clock().advance(milliseconds(8));
    settle();
  }
  EXPECT_EQ(queue_rect(), (ScreenRect{300, 300, 400, 156}));
}

TEST_F(QueueWindowMoveTest, WithoutClientAreaAnimationsEveryMoveSnaps) {
  animations(false);
  move({600, 800, 400, 156});
  EXPECT_EQ(queue_rect(), (ScreenRect{600, 800, 400, 156}));
}

TEST_F(QueueWindowMoveTest, TheFourthMoveInASecondIsNotLoggedAndTheNextOneSaysHowMany) {
  for (int i = 1; i <= 5; ++i) {
    move_queue_window(popup_, queue_window(), {100 + i, 100, 400, 156}, true, false);
    settle();
  }
  desktop_.clock().advance(std::chrono::seconds(1));
  move_queue_window(popup_, queue_window(), {200, 100, 400, 156}, true, false);
  EXPECT_TRUE(log_.contains("queue window moved (snap): OpenInPopup, 400x156 at 105,100 -> 400x156 at 200,100, 2 moves before it not logged"));
}

}  // namespace
}  // namespace qm::app
