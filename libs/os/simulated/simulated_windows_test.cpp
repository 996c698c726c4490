#include "os/simulated/simulated_windows.h"

#include <latch>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "os/window_constants.h"

namespace qm::os {
namespace {

constexpr std::uint32_t kUserMessage = 0x0401;
constexpr std::uint32_t kNotepad = 4711;

struct Seen {
  Hwnd hwnd;
  std::uint32_t message;
  std::uint32_t thread;
};

class WindowsTest : public ::testing::Test {
 protected:
  WindowsTest() {
    EXPECT_TRUE(windows().register_class({"Test.Window", 0, [this](Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({h, m, current_thread_id()});
      }
      return m == kUserMessage ? static_cast<std::int64_t>(w) + l : windows().def_window_proc(h, m, w, l);
    }}));
  }
  SimulatedWindows& windows() { return desktop_.windows(); }
  Hwnd create(std::uint32_t style = kWsOverlappedWindow, Hwnd parent = 0, Rect r = {100, 100, 500, 400}) {
    auto h = windows().create_window({0, "Test.Window", "test", style, r.left, r.top, r.width(), r.height(), parent});
    EXPECT_TRUE(h);
    return h.value_or(0);
  }
  // A second monitor right of the first, at 144 DPI.
  void add_monitor_at_150_percent() {
    MonitorLayout right;
    right.bounds = {1920, 0, 3840, 1080};
    right.work = right.bounds;
    right.dpi = 144;
    right.device_name = R"(\\.\DISPLAY2)";
    desktop_.monitors().add_monitor(right);
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  Hwnd notepad() {
    Hwnd main = windows().create_foreign_window({kNotepad, 0, "Notepad", "Untitled - Notepad"});
    edit_ = windows().create_foreign_window({kNotepad, windows().get_window_thread_process_id(main).thread_id, "Edit", "",
                                             kWsVisible, 0, {108, 139, 892, 692}, main});
    return main;
  }

  Desktop desktop_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  Hwnd edit_ = 0;
};

// A thread of the program that runs a message loop until WM_QUIT, with one window of its own.
class ProgramThread {
 public:
  ProgramThread(SimulatedWindows& windows, std::uint32_t style = kWsOverlappedWindow) : windows_(windows) {
    std::latch made{1};
    thread_ = std::jthread([&, style] {
      window_ = *windows_.create_window({0, "Test.Window", "program", style, 0, 0, 300, 200, 0});
      id_ = current_thread_id();
      made.count_down();
      Msg msg;
      while (windows_.get_message(msg, 0, 0, 0) > 0) (void)windows_.dispatch_message(msg);
    });
    made.wait();
  }
  ~ProgramThread() { quit(); }
  void quit() {
    if (!thread_.joinable()) return;
    (void)windows_.post_thread_message(id_, kWmQuit, 0, 0);
    thread_.join();
  }
  Hwnd window() const { return window_; }
  std::uint32_t id() const { return id_; }

 private:
  SimulatedWindows& windows_;
  Hwnd window_ = 0;
  std::uint32_t id_ = 0;
  std::jthread thread_;
};

TEST_F(WindowsTest, ClassesAndWindowsAreCheckedAsTheSystemChecksThem) {
  auto again = windows().register_class({"TEST.WINDOW", 0, [](Hwnd, std::uint32_t, std::uint64_t, std::int64_t) { return 0; }});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), kErrorClassAlreadyExists) << "class names ignore case";
  auto unknown = windows().create_window({0, "No.Such.Class", "", 0, 0, 0, 10, 10, 0});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), kErrorCannotFindWindowClass);
  auto orphan = windows().create_window({0, "Test.Window", "", kWsChild, 0, 0, 10, 10, 0});
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error(), kErrorTopLevelWithChildStyle);
  auto dead_parent = windows().create_window({0, "Test.Window", "", kWsChild, 0, 0, 10, 10, 0x999990});
  ASSERT_FALSE(dead_parent);
  EXPECT_EQ(dead_parent.error(), kErrorInvalidWindowHandle);
}

TEST_F(WindowsTest, PostedMessagesComeInOrderThenTheQuitThenDueTimers) {
  Hwnd w = create();
  ASSERT_TRUE(windows().set_timer(w, 9, 50));
  ASSERT_TRUE(windows().post_message(w, kUserMessage, 1, 0));
  ASSERT_TRUE(windows().post_message(0, kUserMessage + 1, 2, 0));  // a thread message to the caller
  windows().post_quit_message(3);
  desktop_.clock().advance(std::chrono::milliseconds(50));
  std::vector<std::pair<std::uint32_t, std::uint64_t>> got;
  Msg msg;
  while (windows().peek_message(msg, 0, 0, 0, kPmRemove)) got.emplace_back(msg.message, msg.wparam);
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{
                     {kUserMessage, 1}, {kUserMessage + 1, 2}, {kWmQuit, 3}, {kWmTimer, 9}}));
}

TEST_F(WindowsTest, PeekingWithoutRemovingLeavesTheMessageAndRangesFilter) {
  Hwnd w = create();
  ASSERT_TRUE(windows().post_message(w, kUserMessage, 1, 0));
  ASSERT_TRUE(windows().post_message(w, kWmClose, 0, 0));
  Msg msg;
  ASSERT_TRUE(windows().peek_message(msg, 0, kWmClose, kWmClose, kPmNoRemove));
  EXPECT_EQ(msg.message, kWmClose);
  ASSERT_TRUE(windows().peek_message(msg, 0, kWmClose, kWmClose, kPmRemove));
  ASSERT_TRUE(windows().peek_message(msg, 0, 0, 0, kPmRemove));
  EXPECT_EQ(msg.message, kUserMessage);
  EXPECT_FALSE(windows().peek_message(msg, 0, 0, 0, kPmRemove));
  EXPECT_EQ(windows().get_message(msg, 0x999990, 0, 0), -1) << "a filter that is no window";
}

TEST_F(WindowsTest, MessagesCarryTheirTimeAndTheCursor) {
  Hwnd w = create();
  desktop_.monitors().set_cursor({33, 44});
  const std::uint32_t posted_at = windows().get_tick_count();
  ASSERT_TRUE(windows().post_message(w, kUserMessage, 0, 0));
  desktop_.clock().advance(std::chrono::milliseconds(250));
  Msg msg;
  ASSERT_TRUE(windows().peek_message(msg, 0, 0, 0, kPmRemove));
  EXPECT_EQ(msg.time, posted_at);
  EXPECT_EQ(msg.pt, (Point{33, 44}));
  EXPECT_EQ(windows().get_message_time(), posted_at);
  EXPECT_EQ(windows().get_tick_count() - windows().get_message_time(), 250u);
}

TEST_F(WindowsTest, PostingFailsForThreadsWithoutAQueueAndForFullQueues) {
  auto no_queue = windows().post_thread_message(new_foreign_thread_id() + 1, kUserMessage, 0, 0);
  ASSERT_FALSE(no_queue);
  EXPECT_EQ(no_queue.error(), kErrorInvalidThreadId);
  auto no_window = windows().post_message(0x999990, kUserMessage, 0, 0);
  ASSERT_FALSE(no_window);
  EXPECT_EQ(no_window.error(), kErrorInvalidWindowHandle);
  Hwnd w = create();
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(windows().post_message(w, kUserMessage, 0, 0));
  auto full = windows().post_message(w, kUserMessage, 0, 0);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), kErrorNotEnoughQuota);
}

TEST_F(WindowsTest, SendToAnotherThreadRunsThereAndWaitsForTheAnswer) {
  ProgramThread program(windows());
  EXPECT_EQ(windows().send_message(program.window(), kUserMessage, 40, 2), 42);
  auto calls = seen();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().message, kUserMessage);
  EXPECT_EQ(calls.back().thread, program.id());
  EXPECT_EQ(windows().system_send(program.window(), kUserMessage, 1, 1, std::chrono::seconds(5)), 2);
}

TEST_F(WindowsTest, SendToAThreadThatDoesNotAnswerGivesUpAfterTheWait) {
  std::latch entered{1}, release{1};
  ASSERT_TRUE(windows().register_class({"Test.Busy", 0, [&](Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
    if (m == kUserMessage) entered.count_down(), release.wait();
    return windows().def_window_proc(h, m, w, l);
  }}));
  Hwnd busy = 0;
  std::uint32_t busy_thread = 0;
  std::latch made{1};
  std::jthread thread([&] {
    busy = *windows().create_window({0, "Test.Busy", "", 0, 0, 0, 10, 10, 0});
    busy_thread = current_thread_id();
    made.count_down();
    Msg msg;
    while (windows().get_message(msg, 0, 0, 0) > 0) (void)windows().dispatch_message(msg);
  });
  made.wait();
  ASSERT_TRUE(windows().post_message(busy, kUserMessage, 0, 0));  // holds the thread
  entered.wait();
  EXPECT_EQ(windows().system_send(busy, kUserMessage + 1, 0, 0, std::chrono::milliseconds(20)), std::nullopt);
  EXPECT_FALSE(windows().wait_until_idle(std::chrono::milliseconds(20))) << "a thread inside a message is not idle";
  release.count_down();
  EXPECT_TRUE(windows().wait_until_idle());
  (void)windows().post_thread_message(busy_thread, kWmQuit, 0, 0);
}

TEST_F(WindowsTest, AThreadThatEndsTakesItsWindowsAndQueue) {
  auto program = std::make_unique<ProgramThread>(windows());
  const Hwnd window = program->window();
  const std::uint32_t id = program->id();
  program.reset();
  EXPECT_TRUE(windows().wait_for_thread_exit(id));
  EXPECT_FALSE(windows().is_window(window));
  EXPECT_EQ(windows().post_message(window, kUserMessage, 0, 0).error(), kErrorInvalidWindowHandle);
  EXPECT_EQ(windows().post_thread_message(id, kUserMessage, 0, 0).error(), kErrorInvalidThreadId);
  EXPECT_EQ(windows().send_message(window, kUserMessage, 1, 1), 0);
}

TEST_F(WindowsTest, DestroyingAWindowTellsItAndItsChildrenAndNeverReusesTheHandle) {
  Hwnd parent = create();
  Hwnd child = create(kWsChild | kWsVisible, parent, {10, 10, 50, 50});
  ProgramThread other(windows());
  auto foreign = windows().destroy_window(other.window());
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), kErrorAccessDenied) << "only the owning thread destroys a window";
  ASSERT_TRUE(windows().destroy_window(parent));
  std::vector<Hwnd> destroyed;
  for (const auto& s : seen())
    if (s.message == kWmDestroy) destroyed.push_back(s.hwnd);
  EXPECT_EQ(destroyed, (std::vector<Hwnd>{parent, child}));
  EXPECT_FALSE(windows().is_window(parent));
  EXPECT_FALSE(windows().is_window(child));
  Hwnd next = create();
  EXPECT_NE(next, parent);
  EXPECT_NE(next, child);
}

TEST_F(WindowsTest, MessageForAWindowThatDiedStaysQueuedButCannotBeDispatched) {
  Hwnd w = create();
  ASSERT_TRUE(windows().post_message(w, kUserMessage, 0, 0));
  ASSERT_TRUE(windows().destroy_window(w));
  Msg msg;
  ASSERT_TRUE(windows().peek_message(msg, 0, 0, 0, kPmRemove));
  EXPECT_EQ(msg.hwnd, w);
  auto dispatched = windows().dispatch_message(msg);
  ASSERT_FALSE(dispatched);
  EXPECT_EQ(dispatched.error(), kErrorInvalidWindowHandle);
}

TEST_F(WindowsTest, TimersCoalesceRestartAndBelongToTheirThread) {
  Hwnd w = create();
  ASSERT_TRUE(windows().set_timer(w, 1, 100));
  auto timers = [&] {
    int n = 0;
    Msg msg;
    while (windows().peek_message(msg, 0, kWmTimer, kWmTimer, kPmRemove)) ++n;
    return n;
  };
  desktop_.clock().advance(std::chrono::milliseconds(99));
  EXPECT_EQ(timers(), 0);
  desktop_.clock().advance(std::chrono::milliseconds(251));
  EXPECT_EQ(timers(), 1) << "missed periods do not pile up";
  desktop_.clock().advance(std::chrono::milliseconds(60));
  ASSERT_TRUE(windows().set_timer(w, 1, 100));  // restarts
  desktop_.clock().advance(std::chrono::milliseconds(60));
  EXPECT_EQ(timers(), 0);
  ASSERT_TRUE(windows().kill_timer(w, 1));
  desktop_.clock().advance(std::chrono::milliseconds(500));
  EXPECT_EQ(timers(), 0);
  EXPECT_EQ(windows().kill_timer(w, 1).error(), kErrorInvalidParameter);
  ProgramThread other(windows());
  EXPECT_EQ(windows().set_timer(other.window(), 1, 100).error(), kErrorAccessDenied);
}

TEST_F(WindowsTest, TheForegroundGoesOnlyWhereTheSystemAllows) {
  Hwnd main = notepad();
  windows().user_activates(edit_);
  ASSERT_EQ(windows().get_foreground_window(), main);
  Hwnd popup = create(kWsPopup | kWsVisible);
  EXPECT_NE(windows().get_foreground_window(), popup) << "shown, but not brought to the front";
  EXPECT_FALSE(windows().set_foreground_window(popup)) << "another program has the foreground and the last input";
  EXPECT_EQ(windows().foreground_refusals(), 1u);
  EXPECT_EQ(windows().get_foreground_window(), main);

  windows().note_input_received(desktop_.threads().current_process_id());
  EXPECT_TRUE(windows().set_foreground_window(popup));
  EXPECT_EQ(windows().get_foreground_window(), popup);
  EXPECT_EQ(windows().get_focus(), popup);
  Hwnd second = create(kWsPopup | kWsVisible);
  windows().note_input_received(kNotepad);
  EXPECT_TRUE(windows().set_foreground_window(second)) << "the foreground process may move it";

  // Hiding the program's window gives the foreground back, with Notepad's focus where it was.
  windows().show_window(popup, kSwHide);
  windows().show_window(second, kSwHide);
  EXPECT_EQ(windows().get_foreground_window(), main);
  auto info = windows().get_gui_thread_info(windows().get_window_thread_process_id(main).thread_id);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->active, main);
  EXPECT_EQ(info->focus, edit_);
}

TEST_F(WindowsTest, AttachedInputLetsAThreadTakeTheForegroundAndFocus) {
  Hwnd main = notepad();
  windows().user_activates(main);
  const std::uint32_t notepad_thread = windows().get_window_thread_process_id(main).thread_id;
  Hwnd popup = create(kWsPopup | kWsVisible);
  EXPECT_NE(windows().get_foreground_window(), popup);
  EXPECT_EQ(windows().set_focus(edit_).error(), kErrorAccessDenied);
  ASSERT_TRUE(windows().attach_thread_input(current_thread_id(), notepad_thread, true));
  EXPECT_TRUE(windows().set_focus(edit_));
  EXPECT_TRUE(windows().set_foreground_window(popup));
  ASSERT_TRUE(windows().attach_thread_input(current_thread_id(), notepad_thread, false));
  EXPECT_FALSE(windows().attach_thread_input(current_thread_id(), current_thread_id(), true));
}

TEST_F(WindowsTest, WindowsThatNeverActivateAreSkippedWhenTheForegroundMovesOn) {
  Hwnd main = notepad();
  windows().create_foreign_window({kNotepad + 1, 0, "Tool", "", kWsVisible | kWsPopup, kWsExNoActivate});
  Hwnd popup = create(kWsPopup | kWsVisible);  // nobody has the foreground: the program may take it
  ASSERT_EQ(windows().get_foreground_window(), popup);
  windows().show_window(popup, kSwHide);
  EXPECT_EQ(windows().get_foreground_window(), main);
}

TEST_F(WindowsTest, TheProgramsWindowChangesReachItsWatchOutsideTheLockAndOtherProgramsDoNot) {
  const Hwnd own = create(kWsPopup);
  std::vector<Hwnd> changed;
  windows().watch_own_windows([&](Hwnd window) {
    changed.push_back(window);
    EXPECT_TRUE(windows().is_window_visible(window) || !windows().is_window_visible(window)) << "the lock is free";
  });
  (void)windows().show_window(own, kSwShowNoActivate);
  ASSERT_TRUE(windows().set_window_pos(own, kHwndTopmost, 10, 20, 300, 200, kSwpNoActivate));
  EXPECT_EQ(windows().dwm_set_window_attribute(own, kDwmwaCloak, 1), 0);
  EXPECT_EQ(windows().dwm_set_window_attribute(own, kDwmwaUseImmersiveDarkMode, 1), 0);  // looks the same
  const Hwnd other = notepad();
  (void)windows().show_window(other, kSwHide);
  EXPECT_EQ(changed, (std::vector<Hwnd>{own, own, own}));
  windows().watch_own_windows({});
  (void)windows().show_window(own, kSwHide);
  EXPECT_EQ(changed.size(), 3u);
}

// A driver of a real desktop follows the foreground the program sets, and only that.
TEST_F(WindowsTest, TheForegroundTheProgramSetsReachesItsWatchAndTheUsersDoesNot) {
  Hwnd main = notepad();
  std::vector<Hwnd> told;
  windows().watch_program_foreground([&](Hwnd window) { told.push_back(window); });
  windows().user_activates(main);
  Hwnd popup = create(kWsPopup | kWsVisible);
  EXPECT_FALSE(windows().set_foreground_window(popup)) << "refused: nothing to tell";
  windows().note_input_received(desktop_.threads().current_process_id());
  EXPECT_TRUE(windows().set_foreground_window(popup));
  EXPECT_TRUE(windows().set_foreground_window(popup)) << "already in front: nothing to tell";
  EXPECT_TRUE(windows().set_foreground_window(edit_)) << "handing it back to Notepad, at its main window";
  Hwnd shown = create(kWsPopup);
  (void)windows().show_window(shown, kSwShow);
  windows().user_activates(popup);
  EXPECT_EQ(told, (std::vector<Hwnd>{popup, main, shown}));
  windows().watch_program_foreground({});
  EXPECT_TRUE(windows().set_foreground_window(main));
  EXPECT_EQ(told.size(), 3u);
}

TEST_F(WindowsTest, AThreadsCaretIsReportedWithItsWindowUntilTheWindowGoes) {
  const Hwnd main = notepad();
  const std::uint32_t thread = windows().get_window_thread_process_id(main).thread_id;
  EXPECT_EQ(windows().get_gui_thread_info(thread)->caret, 0u);
  windows().set_caret(edit_, Rect{4, 2, 6, 18});
  auto info = windows().get_gui_thread_info(thread);
  EXPECT_EQ(info->caret, edit_);
  EXPECT_EQ(info->caret_rect, (Rect{4, 2, 6, 18}));
  windows().destroy_foreign_window(main);
  EXPECT_FALSE(windows().get_gui_thread_info(thread) && windows().get_gui_thread_info(thread)->caret != 0);
}

TEST_F(WindowsTest, TheWindowAtAPointIsTheFrontmostThatTakesTheMouse) {
  Hwnd main = notepad();
  windows().create_foreign_window(
      {kNotepad + 1, 0, "Overlay", "", kWsVisible | kWsPopup, kWsExLayered | kWsExTransparent, {0, 0, 1000, 1000}});
  EXPECT_EQ(windows().window_from_point({200, 200}), main) << "the click-through overlay is skipped";
  EXPECT_EQ(windows().get_ancestor(windows().window_from_point({200, 200}), kGaRoot), main);
  EXPECT_EQ(windows().window_from_point({1500, 1500}), 0u);
  EXPECT_EQ(windows().get_foreground_window(), 0u) << "asking moves nothing to the front";
}

TEST_F(WindowsTest, ThreadsSetTheirOwnDpiAwarenessAndUnknownContextsAreRefused) {
  const std::uint32_t self = current_thread_id();
  EXPECT_EQ(windows().thread_dpi_awareness_context(self), kDpiAwarenessContextSystemAware);
  EXPECT_EQ(windows().set_thread_dpi_awareness_context(-9), 0);
  EXPECT_EQ(windows().set_thread_dpi_awareness_context(kDpiAwarenessContextPerMonitorAwareV2),
            kDpiAwarenessContextSystemAware);
  EXPECT_EQ(windows().thread_dpi_awareness_context(self), kDpiAwarenessContextPerMonitorAwareV2);
  EXPECT_EQ(windows().get_system_metrics(kSmSwapButton), 0);
  windows().set_system_metric(kSmSwapButton, 1);
  EXPECT_EQ(windows().get_system_metrics(kSmSwapButton), 1);
}

TEST_F(WindowsTest, WindowsSeeTheDpiOfTheirMonitor) {
  add_monitor_at_150_percent();
  Hwnd w = create(kWsOverlappedWindow, 0, {2000, 100, 2600, 700});
  EXPECT_EQ(windows().get_dpi_for_window(w), 144u);
  // The frame grows with the DPI: 8 pixels of border and 23 of caption at 96 become 12 and 35.
  EXPECT_EQ(*windows().get_client_rect(w), (Rect{0, 0, 600 - 24, 600 - 12 - 35 - 12}));
  EXPECT_EQ(*windows().client_to_screen(w, {1, 2}), (Point{2000 + 12 + 1, 100 + 47 + 2}));
  ASSERT_TRUE(windows().set_window_pos(w, 0, 100, 100, 0, 0, kSwpNoSize | kSwpNoZOrder | kSwpNoActivate));
  EXPECT_EQ(windows().get_dpi_for_window(w), 96u);
  Hwnd unaware = windows().create_foreign_window({kNotepad, 0, "Old", "", kWsVisible, 0, {2000, 0, 2100, 100}, 0, 0,
                                                 DpiAwareness::kUnaware});
  EXPECT_EQ(windows().get_dpi_for_window(unaware), 96u);
  EXPECT_EQ(windows().get_dpi_for_window(0x999990), 0u);
}

TEST_F(WindowsTest, ChildWindowsAreInsideTheParentsClientAreaAndMoveWithIt) {
  Hwnd parent = create(kWsOverlappedWindow, 0, {100, 100, 500, 400});
  Hwnd child = create(kWsChild | kWsVisible, parent, {10, 20, 60, 40});
  EXPECT_EQ(*windows().get_window_rect(child), (Rect{100 + 8 + 10, 100 + 31 + 20, 100 + 8 + 60, 100 + 31 + 40}));
  ASSERT_TRUE(windows().set_window_pos(parent, 0, 0, 0, 0, 0, kSwpNoSize | kSwpNoZOrder));
  EXPECT_EQ(windows().get_window_rect(child)->left, 18);
  EXPECT_EQ(windows().get_ancestor(child, kGaRoot), parent);
  EXPECT_EQ(windows().enum_child_windows(parent), std::vector<Hwnd>{child});
  EXPECT_FALSE(windows().is_window_visible(child)) << "the parent is hidden";
  windows().show_window(parent, kSwShowNoActivate);
  EXPECT_TRUE(windows().is_window_visible(child));
}

TEST_F(WindowsTest, TopmostWindowsStayInFront) {
  Hwnd a = create(), b = create(), c = create();
  ASSERT_TRUE(windows().set_window_pos(a, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate));
  EXPECT_EQ(windows().enum_windows(), (std::vector<Hwnd>{a, c, b}));
  ASSERT_TRUE(windows().bring_window_to_top(b));
  EXPECT_EQ(windows().enum_windows(), (std::vector<Hwnd>{a, b, c}));
  EXPECT_TRUE(windows().snapshot(a)->ex_style & kWsExTopmost);
  ASSERT_TRUE(windows().set_window_pos(a, kHwndBottom, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize));
  EXPECT_EQ(windows().enum_windows(), (std::vector<Hwnd>{b, c, a}));
}

TEST_F(WindowsTest, WindowManagerAttributesAndLayering) {
  Hwnd w = create();
  Hwnd child = create(kWsChild, w, {0, 0, 10, 10});
  EXPECT_EQ(windows().dwm_set_window_attribute(w, kDwmwaCloak, 1), kSOk);
  EXPECT_EQ(*windows().dwm_get_window_attribute(w, kDwmwaCloaked), kDwmCloakedApp);
  EXPECT_EQ(windows().dwm_set_window_attribute(child, kDwmwaCloak, 1), kEInvalidArg) << "only top-level windows cloak";
  EXPECT_EQ(windows().dwm_set_window_attribute(w, 9999, 1), kEInvalidArg);
  EXPECT_EQ(windows().dwm_set_window_attribute(0x999990, kDwmwaCloak, 1), kEHandle);
  EXPECT_EQ(windows().dwm_set_window_attribute(w, kDwmwaBorderColor, 0x00FF8800), kSOk);
  EXPECT_EQ(*windows().dwm_get_window_attribute(w, kDwmwaBorderColor), 0x00FF8800u);
  EXPECT_EQ(*windows().dwm_get_window_attribute(w, kDwmwaVisibleFrameBorderThickness), 1u);
  EXPECT_EQ(windows().set_layered_window_attributes(w, 0, 3, kLwaAlpha).error(), kErrorInvalidParameter);
  ASSERT_TRUE(windows().set_window_long(w, kGwlExStyle, kWsExLayered));
  ASSERT_TRUE(windows().set_layered_window_attributes(w, 0, 3, kLwaAlpha));
  EXPECT_EQ(windows().snapshot(w)->alpha, 3);
}

TEST_F(WindowsTest, TextCrossesAsValidUtf8AndCountsUtf16UnitsForItsLength) {
  Hwnd w = create();
  ASSERT_TRUE(windows().set_window_text(w, "a\xff" "b"));
  EXPECT_EQ(*windows().get_window_text(w), "a\xEF\xBF\xBD" "b");
  ASSERT_TRUE(windows().set_window_text(w, "\xC3\xA4\xF0\x9F\x98\x80"));  // ä and an emoji
  EXPECT_EQ(windows().send_message(w, kWmGetTextLength, 0, 0), 3);
}

TEST_F(WindowsTest, FindingWindowsByClassAndTitle) {
  Hwnd main = notepad();
  Hwnd second = windows().create_foreign_window({kNotepad, 0, "Notepad", "notes.txt - Notepad"});
  EXPECT_EQ(windows().find_window_ex(0, 0, "notepad", std::nullopt), second) << "front to back, class ignoring case";
  EXPECT_EQ(windows().find_window_ex(0, second, "Notepad", std::nullopt), main);
  EXPECT_EQ(windows().find_window_ex(0, 0, "Notepad", "Untitled - Notepad"), main);
  EXPECT_EQ(windows().find_window_ex(main, 0, "Edit", std::nullopt), edit_);
  EXPECT_EQ(windows().find_window_ex(0, 0, "Nothing", std::nullopt), 0u);
  windows().destroy_foreign_window(main);
  EXPECT_FALSE(windows().is_window(edit_));
}

TEST_F(WindowsTest, MessagesToOtherProgramsAreRecorded) {
  Hwnd main = notepad();
  ASSERT_TRUE(windows().post_message(main, kUserMessage, 1, 2));
  EXPECT_EQ(windows().send_message(main, kWmQueryEndSession, 0, 0), 1);
  auto got = windows().messages_received(main);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, kUserMessage);
  EXPECT_EQ(got[1].message, kWmQueryEndSession);
}

TEST_F(WindowsTest, ClicksPassThroughClickThroughWindowsAndNeverActivateNoActivateOnes) {
  Hwnd main = notepad();  // 100,100 - 900,700
  Hwnd overlay = create(kWsPopup | kWsVisible, 0, {0, 0, 1920, 1080});
  ASSERT_TRUE(windows().set_window_long(overlay, kGwlExStyle, kWsExLayered | kWsExTransparent | kWsExTopmost));
  ASSERT_TRUE(windows().set_window_pos(overlay, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate));
  EXPECT_EQ(windows().user_clicks({400, 400}), main) << "the click goes through the overlay";
  EXPECT_EQ(windows().get_foreground_window(), main);
  EXPECT_EQ(windows().user_clicks({1500, 900}), 0u) << "nothing beneath";

  Hwnd tool = windows().create_foreign_window(
      {kNotepad + 1, 0, "Tool", "", kWsVisible | kWsPopup, kWsExNoActivate, {0, 0, 50, 50}});
  EXPECT_EQ(windows().user_clicks({10, 10}), tool) << "it takes the click";
  EXPECT_EQ(windows().get_foreground_window(), main) << "but not the foreground";
}

}  // namespace
}  // namespace qm::os

namespace qm::os {
namespace {

TEST_F(WindowsTest, TheWindowManagerTakesTheAttributesOfItsBuildAndNotesEveryCall) {
  const Hwnd w = create();
  struct Row {
    std::uint32_t build;
    std::uint32_t attribute;
    bool taken;
  } rows[] = {
      {18363, kDwmwaUseImmersiveDarkModeBefore20H1, true}, {18363, kDwmwaUseImmersiveDarkMode, false},
      {19045, kDwmwaUseImmersiveDarkModeBefore20H1, false}, {19045, kDwmwaUseImmersiveDarkMode, true},
      {19045, kDwmwaBorderColor, false},                   {22000, kDwmwaBorderColor, true},
      {22620, kDwmwaSystemBackdropType, false},            {22621, kDwmwaSystemBackdropType, true},
  };
  std::size_t calls = 0;
  for (const Row& r : rows) {
    windows().set_window_manager_build(r.build);
    EXPECT_EQ(windows().dwm_set_window_attribute(w, r.attribute, 1), r.taken ? kSOk : kEInvalidArg)
        << r.build << " " << r.attribute;
    ++calls;
  }
  const auto seen = windows().snapshot(w);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->dwm_calls.size(), calls);
  EXPECT_EQ(seen->dwm_calls.back(), (std::pair{kDwmwaSystemBackdropType, 1u}));
}

TEST_F(WindowsTest, TheVirtualScreenSpansEveryMonitorAndIconSizesScaleWithTheDpi) {
  MonitorLayout left;
  left.bounds = {-1280, -200, 0, 824};
  left.work = left.bounds;
  left.device_name = "\\\\.\\DISPLAY2";
  desktop_.monitors().add_monitor(left);
  EXPECT_EQ(windows().get_system_metrics(kSmXVirtualScreen), -1280);
  EXPECT_EQ(windows().get_system_metrics(kSmYVirtualScreen), -200);
  EXPECT_EQ(windows().get_system_metrics(kSmCxVirtualScreen), 1280 + 1920);
  EXPECT_EQ(windows().get_system_metrics(kSmCyVirtualScreen), 1280);
  EXPECT_EQ(windows().get_system_metrics_for_dpi(kSmCxSmIcon, 144), 24);
  EXPECT_EQ(windows().get_system_metrics_for_dpi(kSmCxIcon, 120), 40);
  EXPECT_EQ(windows().get_system_metrics_for_dpi(kSmSwapButton + 1000, 96), 0);
}

}  // namespace
}  // namespace qm::os

namespace qm::os {
namespace {

TEST_F(WindowsTest, TheProgramsWindowsHearOfActivationDpiChangesAndSettings) {
  add_monitor_at_150_percent();
  const Hwnd a = create(kWsPopup);
  const Hwnd b = create(kWsPopup);
  const Hwnd other = notepad();
  windows().user_activates(a);
  windows().user_activates(b);
  windows().user_activates(other);
  // Moving within a monitor keeps the DPI; onto the other one it changes, and back.
  ASSERT_TRUE(windows().set_window_pos(b, 0, 300, 300, 0, 0, kSwpNoSize | kSwpNoZOrder));
  ASSERT_TRUE(windows().set_window_pos(b, 0, 2000, 100, 0, 0, kSwpNoSize | kSwpNoZOrder));
  ASSERT_TRUE(windows().set_window_pos(b, 0, 100, 100, 0, 0, kSwpNoSize | kSwpNoZOrder));
  std::vector<std::tuple<Hwnd, std::uint32_t, std::uint64_t>> got;
  Msg msg;
  while (windows().peek_message(msg, 0, 0, 0, kPmRemove)) got.emplace_back(msg.hwnd, msg.message, msg.wparam);
  EXPECT_EQ(got, (std::vector<std::tuple<Hwnd, std::uint32_t, std::uint64_t>>{
                     {a, kWmActivate, kWaActive},
                     {a, kWmActivate, kWaInactive},
                     {b, kWmActivate, kWaActive},
                     {b, kWmActivate, kWaInactive},
                     {b, kWmDpiChanged, 144 | (144 << 16)},
                     {b, kWmDpiChanged, 96 | (96 << 16)}}));
  for (const Msg& m : windows().messages_received(other)) EXPECT_NE(m.message, kWmActivate);

  // A setting's change reaches every top-level window, the program's through their procedures.
  windows().broadcast_setting_change("ImmersiveColorSet");
  std::size_t heard = 0;
  for (const Seen& s : seen()) heard += s.message == kWmSettingChange && (s.hwnd == a || s.hwnd == b);
  EXPECT_EQ(heard, 2u);
  EXPECT_EQ(windows().messages_received(other).back().message, kWmSettingChange);
}

TEST_F(WindowsTest, AnotherProgramsEditBoxAnswersItsTextLengthUnlessHung) {
  const Hwnd main = notepad();
  // Five letters, a space and an emoji of two UTF-16 units.
  edit_ = windows().create_foreign_window({kNotepad, windows().get_window_thread_process_id(main).thread_id, "Edit",
                                           "na\xC3\xAFve \xF0\x9F\x98\x80", kWsVisible, 0, {108, 139, 892, 692}, main});
  EXPECT_EQ(windows().send_message_timeout(edit_, kWmGetTextLength, 0, 0, kSmtoAbortIfHung, 50), 8);
  windows().set_hung(main, true);
  const auto before = desktop_.clock().steady_now();
  EXPECT_EQ(windows().send_message_timeout(edit_, kWmGetTextLength, 0, 0, kSmtoAbortIfHung, 50),
            std::unexpected(kErrorTimeout));
  EXPECT_EQ(desktop_.clock().steady_now(), before) << "a hung window is given up at once";
  EXPECT_EQ(windows().send_message_timeout(edit_, kWmGetTextLength, 0, 0, kSmtoNormal, 50),
            std::unexpected(kErrorTimeout));
  EXPECT_EQ(desktop_.clock().steady_now() - before, std::chrono::milliseconds(50));
  windows().destroy_foreign_window(main);
  EXPECT_EQ(windows().send_message_timeout(edit_, kWmGetTextLength, 0, 0, kSmtoAbortIfHung, 50),
            std::unexpected(kErrorInvalidWindowHandle));
}

}  // namespace
}  // namespace qm::os
