// Positioning mode's commands over a real start on the simulated desktop: opening the mode from
// the settings with its delayed reveal, the choices of the popup and the queue window, the
// keyboard's resize steps, and the arguments they refuse.
#include "app/windows/placing/testing/placing_fixture.h"

#include "base/json/parse.h"
#include "os/simulated/simulated_monitors.h"
#include "platform/screen/screen_monitors.h"

namespace qm::app {
namespace {

using namespace testing_placing;
using nlohmann::ordered_json;

// One monitor of 1920 x 1080 (work area 1920 x 1040) at 96 DPI: the bottom-right tile holds the
// popup at 1512, 502 (400 x 530, 8 px from the edges) and the queue card of three rows above it.
constexpr ScreenRect kPlacingBottomRight{1512, 502, 400, 530};
constexpr ScreenRect kPlacingQueueAbove{1512, 312, 400, 184};

class PopupPlacingCommandsTest : public PlacingFixture {
 public:
  void store(const std::function<void(AppSettings&)>& change) {
    AppSettings settings = state_->settings->current_settings();
    change(settings);
    ASSERT_TRUE(state_->settings->store_settings(settings));
  }
  // The mode opens and is revealed before the test goes on (a reveal takes 100 ms of the
  // desktop's clock, which a scripted drag must not lose).
  void begin() {
    ASSERT_EQ(run("popup_begin_placing").text, "null");
    finish_reveals();
  }
  // The page's call answered at once, the event loop (and so the reveal's job) not yet run.
  Answer call_now(std::string_view command, const ordered_json& args = ordered_json::object()) {
    return shell_.invoke("popup", std::string(command), args).answer().value_or(Answer::failure("<no answer>"));
  }
  ScreenRect popup_rect() { return rect_of(popup_hwnd(*popup_)); }
  bool popup_cloaked() { return desktop_.windows().snapshot(*popup_hwnd(*popup_)).value().cloaked; }
  std::size_t reveals() {
    std::size_t n = 0;
    for (const auto& line : log_.lines()) n += line.message == "positioning mode on screen";
    return n;
  }
  std::vector<std::string> ended() {
    std::vector<std::string> out;
    for (const auto& d : shell_.delivered())
      if (d.event == "popup:placing-ended" && d.window == "settings") out.push_back(d.payload);
    return out;
  }
};

TEST_F(PopupPlacingCommandsTest, TheModeOpensFromTheSettingsCloakedAndIsRevealedAfterItsLayout) {
  // The queue window's page is up, as in the program.
  ASSERT_TRUE(shell_.invoke("queue", "queue_window_ready", ordered_json::object()).answer().value().ok);
  settle();
  const std::uint64_t queue_window = *queue_window_hwnd(*popup_);
  ASSERT_FALSE(desktop_.windows().is_window_visible(queue_window));
  hold_reveals();
  ASSERT_EQ(run("popup_begin_placing").text, "null");
  EXPECT_TRUE(popup_cloaked());
  EXPECT_TRUE(desktop_.windows().is_window_visible(*popup_hwnd(*popup_)));
  // Its refresh shows the laid-out queue window, cloaked with the popup until the reveal.
  EXPECT_TRUE(desktop_.windows().is_window_visible(queue_window));
  EXPECT_TRUE(desktop_.windows().snapshot(queue_window).value().cloaked);
  finish_reveals();
  EXPECT_TRUE(desktop_.windows().is_window_visible(queue_window));
  EXPECT_FALSE(desktop_.windows().snapshot(queue_window).value().cloaked);
  EXPECT_TRUE(popup_->placing_active.load());
  EXPECT_EQ(events("popup:placing"), 1u);
  const PlacingSession s = session();
  EXPECT_EQ(s.popup_mode, core::PlacingMode::Focus);
  EXPECT_TRUE(s.fallback_is_place);
  EXPECT_EQ(s.popup_place, Placement::BottomRight);
  EXPECT_EQ(s.popup_shown, kPlacingBottomRight);
  EXPECT_TRUE(s.queue_part);
  EXPECT_EQ(s.queue_shown, kPlacingQueueAbove);
  EXPECT_EQ(s.list_margin, 384u);
  EXPECT_EQ(popup_rect(), kPlacingBottomRight);
  // The queue window reaches past its card by the place list's room above and below.
  EXPECT_EQ(rect_of(queue_window_hwnd(*popup_)), (ScreenRect{1512, 312 - 384, 400, 184 + 2 * 384}));
  EXPECT_TRUE(popup_->queue->placing.load());
  // The reveal ran with the event loop: the popup is on screen and has the keyboard.
  EXPECT_EQ(reveals(), 1u);
  EXPECT_FALSE(popup_cloaked());
  EXPECT_TRUE(desktop_.windows().is_window_visible(*popup_hwnd(*popup_)));
  EXPECT_EQ(desktop_.windows().get_foreground_window(), *popup_hwnd(*popup_));
  EXPECT_EQ(last_state().dump(),
            R"({"popup":"focus","popupFallback":"bottomRight","queue":{"atPopup":true,"spot":"above"},)"
            R"("popupMonitor":{"monitor":"activeWindow","fixedMonitor":null},)"
            R"("queueMonitor":{"monitor":"activeWindow","fixedMonitor":null},)"
            R"("queueList":{"margin":384,"above":312,"below":384}})");
  EXPECT_EQ(value("popup_placing_state").dump(), last_state().dump());
}

TEST_F(PopupPlacingCommandsTest, AQueuePageReadyOnlyAfterTheRevealShowsItsWindowUncloaked) {
  hold_reveals();
  ASSERT_EQ(run("popup_begin_placing").text, "null");
  finish_reveals();
  const std::uint64_t queue_window = *queue_window_hwnd(*popup_);
  EXPECT_FALSE(desktop_.windows().is_window_visible(queue_window));
  ASSERT_TRUE(shell_.invoke("queue", "queue_window_ready", ordered_json::object()).answer().value().ok);
  settle();
  EXPECT_TRUE(desktop_.windows().is_window_visible(queue_window));
  EXPECT_FALSE(desktop_.windows().snapshot(queue_window).value().cloaked);
  EXPECT_EQ(rect_of(queue_window), (ScreenRect{1512, 312 - 384, 400, 184 + 2 * 384}));
}

TEST_F(PopupPlacingCommandsTest, TheSessionStartsAsTheSettingsSay) {
  store([](AppSettings& s) {
    s.popup_focus_fallback = Placement::Cursor;
    s.queue_placement = QueuePlacement::Own;
    s.queue_popup_spot = QueueSpotPlace{QueuePlace::Below};
    s.queue_own_placement = Placement::TopLeft;
  });
  begin();
  const PlacingSession s = session();
  EXPECT_EQ(s.popup_mode, core::PlacingMode::Focus);
  EXPECT_FALSE(s.fallback_is_place);
  EXPECT_FALSE(s.queue_at_popup);
  EXPECT_FALSE(s.queue_spot);
  EXPECT_EQ(s.queue_shown, (ScreenRect{8, 8, 400, 184}));  // its own tile
  EXPECT_EQ(last_state()["popupFallback"], "cursor");
  EXPECT_EQ(last_state()["queue"], (ordered_json{{"atPopup", false}, {"spot", "topLeft"}}));
}

TEST_F(PopupPlacingCommandsTest, BeginningTwiceOnlyBringsThePopupForward) {
  begin();
  const std::uint64_t generation = session().generation;
  desktop_.windows().user_activates(*main_window_hwnd(*popup_));
  begin();
  EXPECT_EQ(session().generation, generation);
  EXPECT_EQ(events("popup:placing"), 1u);
  EXPECT_EQ(reveals(), 1u);
  EXPECT_EQ(desktop_.windows().get_foreground_window(), *popup_hwnd(*popup_));
}

TEST_F(PopupPlacingCommandsTest, ACancelBeforeTheRevealLeavesTheRevealNothingToDo) {
  hold_reveals();
  ASSERT_TRUE(call_now("popup_begin_placing").ok);
  EXPECT_TRUE(popup_cloaked());
  ASSERT_TRUE(call_now("popup_cancel_placing").ok);
  finish_reveals();
  EXPECT_EQ(reveals(), 0u);
  EXPECT_FALSE(popup_->placing_active.load());
  EXPECT_FALSE(placing_snapshot(*popup_));
  EXPECT_FALSE(desktop_.windows().is_window_visible(*popup_hwnd(*popup_)));
  EXPECT_FALSE(popup_cloaked());
  EXPECT_EQ(ended(), (std::vector<std::string>{R"({"saved":false})"}));
  EXPECT_EQ(run("popup_cancel_placing").text, "the windows are not being placed");
  EXPECT_FALSE(desktop_.windows().is_window_visible(*queue_window_hwnd(*popup_)));
  EXPECT_FALSE(popup_->queue->placing_shown.load());
}

TEST_F(PopupPlacingCommandsTest, OfTwoQuickStartsOnlyTheSecondReveals) {
  hold_reveals();
  ASSERT_TRUE(call_now("popup_begin_placing").ok);
  ASSERT_TRUE(call_now("popup_cancel_placing").ok);
  ASSERT_TRUE(call_now("popup_begin_placing").ok);
  EXPECT_TRUE(popup_cloaked());
  finish_reveals();
  EXPECT_EQ(reveals(), 1u);
  EXPECT_FALSE(popup_cloaked());
  EXPECT_TRUE(popup_->placing_active.load());
}

TEST_F(PopupPlacingCommandsTest, TheRevealLeavesTheKeyboardWithTheQueueWindow) {
  hold_reveals();
  begin();  // the popup's own request for the focus has run
  desktop_.windows().user_activates(*queue_window_hwnd(*popup_));
  finish_reveals();
  EXPECT_EQ(reveals(), 1u);
  EXPECT_EQ(desktop_.windows().get_foreground_window(), *queue_window_hwnd(*popup_));
}

TEST_F(PopupPlacingCommandsTest, AStartThatCannotReachTheEventLoopEndsTheModeAgain) {
  shell_.end_event_loop();
  const Answer answer = run("popup_begin_placing");
  EXPECT_FALSE(answer.ok);
  EXPECT_FALSE(popup_->placing_active.load());
  EXPECT_FALSE(placing_snapshot(*popup_));
  EXPECT_EQ(ended(), (std::vector<std::string>{R"({"saved":false})"}));
  EXPECT_FALSE(desktop_.windows().is_window_visible(*popup_hwnd(*popup_)));
}

TEST_F(PopupPlacingCommandsTest, TheChoicesOfWhereThePopupOpensRowByRow) {
  using M = core::PlacingMode;
  struct Row {
    Placement start;  // the stored placement: focus (falling back to the bottom-right tile) or a tile
    ordered_json args;
    std::string error;
    M mode = M::Place;
    bool fallback_is_place = false;
    Placement place = Placement::Center;
  };
  const Row rows[] = {
      {Placement::Focus, {{"placement", "cursor"}}, "", M::Cursor, true, Placement::BottomRight},
      {Placement::Focus, {{"placement", "cursor"}, {"fallback", "topLeft"}}, "no tile chooses Cursor with Some(TopLeft)"},
      {Placement::Focus, {{"placement", "focus"}}, "no tile chooses Focus with None"},
      {Placement::Focus, {{"placement", "focus"}, {"fallback", nullptr}}, "no tile chooses Focus with None"},
      {Placement::Focus, {{"placement", "focus"}, {"fallback", "focus"}}, "no tile chooses Focus with Some(Focus)"},
      {Placement::Focus, {{"placement", "focus"}, {"fallback", "cursor"}}, "", M::Focus, false, Placement::BottomRight},
      {Placement::TopRight, {{"placement", "focus"}, {"fallback", "topLeft"}}, "", M::Focus, true, Placement::TopRight},
      {Placement::Focus, {{"placement", "focus"}, {"fallback", "topLeft"}}, "", M::Focus, true, Placement::TopLeft},
      {Placement::Focus, {{"placement", "focus"}, {"fallback", "custom"}}, "", M::Focus, true, Placement::BottomRight},
      {Placement::Focus, {{"placement", "topLeft"}}, "", M::Place, true, Placement::TopLeft},
      {Placement::Focus, {{"placement", "topLeft"}, {"fallback", "center"}}, "no tile chooses TopLeft with Some(Center)"},
      {Placement::Focus, {{"placement", "custom"}}, "no tile chooses Custom with None"},
  };
  for (const Row& row : rows) {
    store([&](AppSettings& s) {
      s.popup_placement = row.start;
      s.popup_own_position = row.start == Placement::Focus ? Placement::BottomRight : row.start;
    });
    begin();
    const PlacingSession before = session();
    const Answer answer = run("popup_placing_choose", row.args);
    const PlacingSession after = session();
    if (!row.error.empty()) {
      EXPECT_EQ(answer, Answer::failure(row.error)) << row.args.dump();
      EXPECT_EQ(after.popup_mode, before.popup_mode) << row.args.dump();
      EXPECT_EQ(after.popup_shown, before.popup_shown) << row.args.dump();
    } else {
      EXPECT_EQ(answer.text, "null") << row.args.dump();
      EXPECT_EQ(after.popup_mode, row.mode) << row.args.dump();
      EXPECT_EQ(after.fallback_is_place, row.fallback_is_place) << row.args.dump();
      EXPECT_EQ(after.popup_place, row.place) << row.args.dump();
      EXPECT_EQ(popup_rect(), after.popup_shown) << row.args.dump();
    }
    ASSERT_TRUE(run("popup_cancel_placing").ok);
  }
  EXPECT_EQ(run("popup_placing_choose", {{"placement", "topLeft"}}).text, "the windows are not being placed");
}

TEST_F(PopupPlacingCommandsTest, FocusWithATileKeepsThePopupWhereItIsAndMovesItWhenSentAgain) {
  store([](AppSettings& s) { s.popup_placement = s.popup_own_position = Placement::Center; });
  begin();
  const ScreenRect centre = popup_rect();
  const ordered_json focus_top_right{{"placement", "focus"}, {"fallback", "topRight"}};
  ASSERT_EQ(run("popup_placing_choose", focus_top_right).text, "null");
  EXPECT_EQ(session().popup_mode, core::PlacingMode::Focus);
  EXPECT_EQ(popup_rect(), centre);
  EXPECT_EQ(last_state()["popup"], "focus");
  EXPECT_EQ(last_state()["popupFallback"], "center");
  ASSERT_EQ(run("popup_placing_choose", focus_top_right).text, "null");
  EXPECT_EQ(popup_rect(), (ScreenRect{1512, 8, 400, 530}));
  EXPECT_EQ(last_state()["popupFallback"], "topRight");
  // The queue window follows the popup to its new tile, below it now.
  EXPECT_EQ(session().queue_shown.y, 8 + 530 + 6);
}

TEST_F(PopupPlacingCommandsTest, TheQueueWindowsChoicesAndWhatTheyRefuse) {
  begin();
  EXPECT_EQ(run("popup_placing_anchor", {{"window", "popup"}, {"placement", "cursor"}}),
            Answer::failure("Cursor is no anchor"));
  EXPECT_EQ(run("popup_placing_anchor", {{"window", "popup"}, {"placement", "topLeft"}}),
            Answer::failure("the popup's tiles choose where it opens"));
  EXPECT_EQ(run("popup_placing_anchor", {{"window", "queue"}, {"placement", "topLeft"}}),
            Answer::failure("the queue window goes with the popup"));
  EXPECT_EQ(run("popup_placing_monitor", {{"window", "queue"}, {"monitor", "primary"}}),
            Answer::failure("the queue window goes with the popup"));
  // A spot beside the popup, then none: above it again.
  ASSERT_EQ(run("popup_placing_queue_place", {{"place", "leftTop"}}).text, "null");
  EXPECT_EQ(session().queue_spot, (std::optional<QueuePopupSpot>{QueueSpotPlace{QueuePlace::LeftTop}}));
  EXPECT_EQ(last_state()["queue"]["spot"], "leftTop");
  ASSERT_EQ(run("popup_placing_queue_place").text, "null");
  EXPECT_FALSE(session().queue_spot);
  EXPECT_EQ(session().queue_shown, kPlacingQueueAbove);
  EXPECT_EQ(rect_of(queue_window_hwnd(*popup_)).y, kPlacingQueueAbove.y - 384);
  // On its own, where it stands: then its tile and its monitor are its own.
  ASSERT_EQ(run("popup_placing_queue_at_popup", {{"atPopup", false}}).text, "null");
  EXPECT_FALSE(session().queue_at_popup);
  EXPECT_EQ(session().queue_own_placement, Placement::Custom);
  EXPECT_EQ(run("popup_placing_queue_place", {{"place", "below"}}),
            Answer::failure("the queue window does not go with the popup"));
  ASSERT_EQ(run("popup_placing_anchor", {{"window", "queue"}, {"placement", "topLeft"}}).text, "null");
  EXPECT_EQ(session().queue_shown, (ScreenRect{8, 8, 400, 184}));
  EXPECT_EQ(last_state()["queue"], (ordered_json{{"atPopup", false}, {"spot", "topLeft"}}));
  ASSERT_EQ(run("popup_placing_monitor", {{"window", "queue"}, {"monitor", "primary"}}).text, "null");
  EXPECT_EQ(session().queue_monitor.monitor, MonitorChoice::Primary);
  EXPECT_TRUE(session().queue_monitor_changed);
  // Back with the popup from where it stands: a dragged spot that holds that place.
  ASSERT_EQ(run("popup_placing_queue_at_popup", {{"atPopup", true}}).text, "null");
  EXPECT_TRUE(std::holds_alternative<QueueSpotDragged>(*session().queue_spot));
  EXPECT_EQ(session().queue_shown, (ScreenRect{8, 8, 400, 184}));
  // The defaults: with the popup, above it.
  ASSERT_EQ(run("popup_placing_reset", {{"window", "queue"}}).text, "null");
  EXPECT_TRUE(session().queue_at_popup);
  EXPECT_FALSE(session().queue_spot);
  EXPECT_EQ(session().queue_shown, kPlacingQueueAbove);
}

TEST_F(PopupPlacingCommandsTest, WithoutAQueueWindowItsCommandsSaySo) {
  shell_.set_window_handle("queue", std::nullopt);
  begin();
  EXPECT_FALSE(session().queue_part);
  for (const auto& [command, args] : std::vector<std::pair<std::string, ordered_json>>{
           {"popup_placing_anchor", {{"window", "queue"}, {"placement", "topLeft"}}},
           {"popup_placing_monitor", {{"window", "queue"}, {"monitor", "primary"}}},
           {"popup_placing_reset", {{"window", "queue"}}},
           {"popup_placing_queue_at_popup", {{"atPopup", false}}},
           {"popup_placing_queue_place", {{"place", "below"}}}})
    EXPECT_EQ(run(command, args), Answer::failure("there is no queue part to place")) << command;
  EXPECT_TRUE(last_state()["queue"].is_null());
}

TEST_F(PopupPlacingCommandsTest, TheKeyboardResizesThePopupStepByStepWithinItsLimits) {
  begin();
  EXPECT_EQ(value("popup_placing_size"), (ordered_json{{"width", 400}, {"height", 530}}));
  const std::uint64_t sent = events("popup:placing-state");
  EXPECT_EQ(value("popup_placing_resize", {{"widthBy", 0}, {"heightBy", 0}}),
            (ordered_json{{"width", 400}, {"height", 530}}));
  EXPECT_EQ(popup_rect(), kPlacingBottomRight);
  EXPECT_FALSE(session().changed);
  EXPECT_EQ(events("popup:placing-state"), sent);
  // Narrower than 400 DIP stays 400.
  EXPECT_EQ(value("popup_placing_resize", {{"widthBy", -1}, {"heightBy", 0}}),
            (ordered_json{{"width", 400}, {"height", 530}}));
  EXPECT_EQ(value("popup_placing_resize", {{"widthBy", -2147483647 - 1}, {"heightBy", 0}})["width"], 400);
  // On its tile it grows towards the top left, the queue window with it.
  EXPECT_EQ(value("popup_placing_resize", {{"widthBy", 10}, {"heightBy", 5}}),
            (ordered_json{{"width", 410}, {"height", 535}}));
  EXPECT_EQ(popup_rect(), (ScreenRect{1502, 497, 410, 535}));
  EXPECT_EQ(session().queue_shown, (ScreenRect{1502, 307, 410, 184}));
  EXPECT_EQ(value("popup_placing_resize", {{"widthBy", 1}, {"heightBy", 0}})["width"], 411);
  // At most half the work area's width and 16 less than its height.
  EXPECT_EQ(value("popup_placing_resize", {{"widthBy", 2147483647}, {"heightBy", 2147483647}}),
            (ordered_json{{"width", 960}, {"height", 1024}}));
  for (const ordered_json& bad : {ordered_json{{"widthBy", 2147483648LL}, {"heightBy", 0}},
                                  ordered_json{{"widthBy", -2147483649LL}, {"heightBy", 0}},
                                  ordered_json{{"widthBy", 1.5}, {"heightBy", 0}}, ordered_json{{"widthBy", 1}}}) {
    const Answer answer = run("popup_placing_resize", bad);
    EXPECT_FALSE(answer.ok) << bad.dump();
    EXPECT_TRUE(answer.text.starts_with("invalid args `")) << answer.text;
  }
  EXPECT_EQ(value("popup_placing_size")["width"], 960);
}

TEST_F(PopupPlacingCommandsTest, APopupAwayFromItsTileKeepsItsCornerAndStopsAtAnOwnQueueWindow) {
  store([](AppSettings& s) {
    s.queue_placement = QueuePlacement::Own;
    s.queue_own_placement = Placement::TopLeft;
  });
  begin();
  drag(PlacingPart::Popup, {held(0, 1700, 510), held(8, 900, 310), released(16, 900, 310)});
  const ScreenRect dragged = popup_rect();
  EXPECT_EQ(dragged, (ScreenRect{712, 302, 400, 530}));
  EXPECT_EQ(value("popup_placing_resize", {{"widthBy", 20}, {"heightBy", 0}})["width"], 420);
  EXPECT_EQ(popup_rect(), (ScreenRect{712, 302, 420, 530}));
  // The own-placed queue window to its right stops the growth 6 px before it.
  ASSERT_EQ(run("popup_placing_anchor", {{"window", "queue"}, {"placement", "middleRight"}}).text, "null");
  const ScreenRect queue = session().queue_shown;
  const ordered_json grown = value("popup_placing_resize", {{"widthBy", 2000}, {"heightBy", 0}});
  EXPECT_EQ(popup_rect().x + popup_rect().width, std::min<std::int32_t>(712 + 960, queue.x - 6));
  EXPECT_EQ(grown["width"], popup_rect().width);
}

TEST_F(PopupPlacingCommandsTest, PointerOperationsNeedTheModeOrTheSystemsMove) {
  EXPECT_EQ(run("popup_start_resize", {{"direction", "east"}}),
            Answer::failure("the popup is only resized while it is being placed"));
  EXPECT_EQ(run("popup_placing_state"), Answer::failure("the windows are not being placed"));
  EXPECT_EQ(run("popup_placing_resize", {{"widthBy", 1}, {"heightBy", 1}}),
            Answer::failure("the windows are not being placed"));
  // Outside the mode the grip hands the popup to the system's move.
  ASSERT_EQ(run("popup_start_drag").text, "null");
  const auto loops = desktop_.windows().move_size_loops();
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].first, *popup_hwnd(*popup_));
  EXPECT_EQ(loops[0].second, os::kScMove);
  // A press that only closed the queue window's list starts no resize.
  begin();
  {
    std::lock_guard lock(popup_->queue->lock);
    popup_->queue->queue_list_open = true;
  }
  ASSERT_EQ(run("popup_pointer_down").text, "null");
  desktop_.monitors().script_pointer({held(0, 1900, 800), held(8, 1800, 800), released(16, 1800, 800)});
  ASSERT_EQ(run("popup_start_resize", {{"direction", "west"}}).text, "null");
  EXPECT_FALSE(popup_->placing.drag_running.load());
  EXPECT_EQ(popup_rect(), kPlacingBottomRight);
  EXPECT_EQ(events("queue-window:close-list", "queue"), 1u);
}

TEST_F(PopupPlacingCommandsTest, ArgumentsThatDoNotReadChangeNothing) {
  begin();
  const PlacingSession before = session();
  const std::pair<const char*, ordered_json> bad[] = {
      {"popup_placing_monitor", {{"window", "popup"}, {"monitor", "fixed"}, {"fixedMonitor", {{"id", "M"}, {"name", "N"}}}}},
      {"popup_placing_monitor", {{"window", "popup"}, {"monitor", "fixed"}, {"fixedMonitor", ordered_json::array({"M", "N"})}}},
      {"popup_placing_monitor",
       {{"window", "popup"}, {"monitor", "fixed"}, {"fixedMonitor", ordered_json::array({"M", "N", true, 4})}}},
      {"popup_placing_monitor", {{"window", "popup"}, {"monitor", "elsewhere"}}},
      {"popup_placing_monitor", {{"window", "window"}, {"monitor", "primary"}}},
      {"popup_placing_choose", {{"placement", "middle"}}},
      {"popup_placing_anchor", {{"window", "queue"}, {"placement", 3}}},
      {"popup_placing_queue_place", {{"place", "beside"}}},
      {"popup_placing_queue_at_popup", {{"atPopup", "yes"}}},
      {"popup_start_resize", {{"direction", "up"}}},
  };
  for (const auto& [command, args] : bad) {
    const Answer answer = run(command, args);
    EXPECT_FALSE(answer.ok) << command << " " << args.dump();
    EXPECT_TRUE(answer.text.starts_with("invalid args `")) << answer.text;
  }
  // A key given twice is refused too; the raw text carries it.
  auto node = json::parse(
      R"({"window":"popup","monitor":"fixed","fixedMonitor":{"id":"M","name":"N","internal":false,"id":"O"}})");
  ASSERT_TRUE(node) << node.error().text();
  const Answer twice = shell_.invoke("popup", "popup_placing_monitor", Payload::json(std::move(*node)))
                           .answer()
                           .value_or(Answer::failure(""));
  EXPECT_NE(twice.text.find("duplicate field `id`"), std::string::npos) << twice.text;
  EXPECT_EQ(session().popup_monitor, before.popup_monitor);
  EXPECT_EQ(session().popup_shown, before.popup_shown);
  // Unknown keys are ignored; the array form is read in order.
  ASSERT_EQ(run("popup_placing_monitor", {{"window", "popup"},
                                          {"monitor", "fixed"},
                                          {"fixedMonitor", {{"id", "M"}, {"name", "N"}, {"internal", true}, {"extra", 1}}}})
                .text,
            "null");
  EXPECT_EQ(session().popup_monitor.fixed_monitor, (SavedMonitor{"M", "N", true}));
  ASSERT_EQ(run("popup_placing_monitor",
                {{"window", "popup"}, {"monitor", "fixed"}, {"fixedMonitor", ordered_json::array({"P", "Q", false})}})
                .text,
            "null");
  EXPECT_EQ(session().popup_monitor.fixed_monitor, (SavedMonitor{"P", "Q", false}));
  // A fixed monitor that is not there places the popup on the monitor there is.
  EXPECT_EQ(popup_rect(), kPlacingBottomRight);
}

TEST_F(PopupPlacingCommandsTest, ThePopupsResetPutsBackTheFirstRunsPlacement) {
  store([](AppSettings& s) {
    s.popup_placement = s.popup_own_position = Placement::TopLeft;
    s.popup_width = 600;
    s.popup_height = 400;
  });
  begin();
  EXPECT_EQ(popup_rect(), (ScreenRect{8, 8, 600, 400}));
  ASSERT_EQ(run("popup_placing_reset", {{"window", "popup"}}).text, "null");
  const PlacingSession s = session();
  EXPECT_EQ(s.popup_mode, core::PlacingMode::Focus);
  EXPECT_EQ(s.popup_place, Placement::BottomRight);
  EXPECT_TRUE(s.size_reset);
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(popup_rect(), kPlacingBottomRight);
  EXPECT_EQ(value("popup_placing_size"), (ordered_json{{"width", 400}, {"height", 530}}));
}

// Hand-edited settings and monitors that go while the windows are placed: the windows stay on a
// screen.
TEST_F(PopupPlacingCommandsTest, HandEditedSettingsAndMonitorsThatGoLeaveTheWindowsOnAScreen) {
  const auto on_a_screen = [&](const ScreenRect& r) {
    for (const auto& m : popup_->screen->list_monitors())
      if (core::intersect_rect(r, m.bounds)) return true;
    return false;
  };
  store([](AppSettings& s) {
    s.popup_placement = s.popup_own_position = Placement::TopRight;
    s.popup_width = 100000;
    s.popup_height = 100000;
    s.popup_monitor = MonitorChoice::Fixed;
    s.fixed_monitor = SavedMonitor{"gone", "Gone", false};
    s.queue_popup_spot = QueueSpotDragged{{PopupAxisRule::Before, 20000, 0}, {PopupAxisRule::After, 65535, 0}};
  });
  begin();
  EXPECT_EQ(popup_rect(), (ScreenRect{952, 8, 960, 1024}));
  EXPECT_TRUE(on_a_screen(session().queue_shown));
  const core::ScreenRect work{0, 0, 1920, 1040};
  EXPECT_EQ(core::intersect_rect(session().queue_shown, work), session().queue_shown);
  ASSERT_TRUE(run("popup_cancel_placing").ok);

  // A second monitor on the right holds the popup; it goes in the middle of a drag.
  os::MonitorLayout side;
  side.bounds = {1920, 0, 3840, 1080};
  side.work = {1920, 0, 3840, 1040};
  side.device_name = "\\\\.\\DISPLAY2";
  side.friendly_name = "Side";
  const os::Hmonitor second = desktop_.monitors().add_monitor(side);
  store([](AppSettings& s) {
    s.popup_width.reset();
    s.popup_height.reset();
    s.popup_monitor = MonitorChoice::Cursor;
  });
  desktop_.monitors().set_cursor({2500, 500});
  begin();
  EXPECT_GE(popup_rect().x, 1920) << popup_rect().x << "," << popup_rect().y;
  desktop_.monitors().script_pointer({held(0, 3500, 600), held(8, 3400, 600), held(16, 3300, 600)});
  ASSERT_TRUE(start_window_drag(popup_, PlacingPart::Popup));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(shell_.wait_for_posted());
    shell_.run_posted();
  }
  desktop_.monitors().remove_monitor(second);
  desktop_.monitors().script_pointer({held(0, 3200, 600), released(8, 3200, 600)});
  finish_drag();
  EXPECT_TRUE(on_a_screen(popup_rect())) << popup_rect().x << "," << popup_rect().y << " " << popup_rect().width;
  ASSERT_EQ(run("popup_placing_choose", {{"placement", "bottomLeft"}}).text, "null");
  EXPECT_EQ(popup_rect(), (ScreenRect{8, 502, 400, 530}));
  EXPECT_TRUE(on_a_screen(session().queue_shown));
}

}  // namespace
}  // namespace qm::app
