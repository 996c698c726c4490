#include "os/simulated/simulated_win_events.h"

#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "os/window_constants.h"

namespace qm::os {
namespace {

constexpr std::uint32_t kEditor = 4712;
constexpr std::uint32_t kBrowser = 4713;

struct Heard {
  std::uint32_t event;
  Hwnd window;
  std::int32_t id_object;
  std::int32_t id_child;
  std::uint32_t event_thread;
  std::uint32_t on_thread;
};

// A thread of the program that installs one hook and then takes messages until WM_QUIT.
class HookThread {
 public:
  HookThread(Desktop& desktop, std::uint32_t first, std::uint32_t last, std::uint32_t process = 0,
             std::uint32_t flags = kWinEventOutOfContext)
      : desktop_(desktop) {
    std::latch installed{1};
    thread_ = std::jthread([&, first, last, process, flags] {
      id_ = current_thread_id();
      hook_ = desktop_.win_events()
                  .set_win_event_hook(first, last,
                                      [this](Hwineventhook, std::uint32_t event, Hwnd window, std::int32_t object,
                                             std::int32_t child, std::uint32_t thread, std::uint32_t) {
                                        std::lock_guard lock(mutex_);
                                        heard_.push_back({event, window, object, child, thread, current_thread_id()});
                                      },
                                      process, 0, flags)
                  .value_or(0);
      installed.count_down();
      Msg msg;
      while (desktop_.windows().get_message(msg, 0, 0, 0) > 0) (void)desktop_.windows().dispatch_message(msg);
    });
    installed.wait();
  }
  ~HookThread() {
    (void)desktop_.windows().post_thread_message(id_, kWmQuit, 0, 0);
    thread_.join();
  }
  std::vector<Heard> heard() {
    EXPECT_TRUE(desktop_.windows().wait_until_idle());
    std::lock_guard lock(mutex_);
    return heard_;
  }
  Hwineventhook hook() const { return hook_; }
  std::uint32_t id() const { return id_; }

 private:
  Desktop& desktop_;
  std::mutex mutex_;
  std::vector<Heard> heard_;
  Hwineventhook hook_ = 0;
  std::uint32_t id_ = 0;
  std::jthread thread_;
};

class WinEventsTest : public ::testing::Test {
 protected:
  Hwnd open(std::uint32_t process, const char* cls) {
    return desktop_.windows().create_foreign_window({process, 0, cls, cls});
  }
  Desktop desktop_;
};

TEST_F(WinEventsTest, ForegroundChangesReachTheHookOnItsOwnThreadOncePerChange) {
  HookThread hook(desktop_, kEventSystemForeground, kEventSystemForeground);
  ASSERT_NE(hook.hook(), 0u);
  Hwnd editor = open(kEditor, "Editor");
  Hwnd browser = open(kBrowser, "Browser");
  desktop_.windows().user_activates(editor);
  desktop_.windows().user_activates(editor);  // already in front: no change, no event
  desktop_.windows().user_activates(browser);
  auto heard = hook.heard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].window, editor);
  EXPECT_EQ(heard[1].window, browser);
  EXPECT_EQ(heard[1].event, kEventSystemForeground);
  EXPECT_EQ(heard[1].id_object, kObjidWindow);
  EXPECT_EQ(heard[1].id_child, kChildidSelf);
  EXPECT_EQ(heard[1].event_thread, desktop_.windows().get_window_thread_process_id(browser).thread_id);
  EXPECT_EQ(heard[1].on_thread, hook.id());
}

TEST_F(WinEventsTest, TheRangeAndTheProcessFilterChooseTheEvents) {
  HookThread focus_only(desktop_, kEventObjectFocus, kEventObjectFocus);
  HookThread editor_only(desktop_, kEventMin, kEventMax, kEditor);
  Hwnd editor = open(kEditor, "Editor");
  Hwnd browser = open(kBrowser, "Browser");
  desktop_.win_events().raise(kEventObjectFocus, browser, kObjidClient, 3);
  desktop_.win_events().raise(kEventObjectLocationChange, editor, kObjidCaret);
  auto focus = focus_only.heard();
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0].window, browser);
  EXPECT_EQ(focus[0].id_object, kObjidClient);
  EXPECT_EQ(focus[0].id_child, 3);
  auto of_editor = editor_only.heard();
  ASSERT_EQ(of_editor.size(), 2u);
  EXPECT_EQ(of_editor[0].event, kEventObjectShow) << "the window showed as it opened";
  EXPECT_EQ(of_editor[1].event, kEventObjectLocationChange);
  EXPECT_EQ(of_editor[1].id_object, kObjidCaret);
}

TEST_F(WinEventsTest, SkipOwnProcessLeavesOutTheProgramsOwnWindows) {
  HookThread hook(desktop_, kEventObjectShow, kEventObjectShow, 0, kWinEventSkipOwnProcess);
  // A window of the program's own process (standing in for one made on another of its threads).
  Hwnd own = open(desktop_.threads().current_process_id(), "Own.Window");
  Hwnd editor = open(kEditor, "Editor");
  desktop_.win_events().raise(kEventObjectShow, own);
  desktop_.win_events().raise(kEventObjectShow, editor);
  auto heard = hook.heard();
  ASSERT_EQ(heard.size(), 2u) << "the editor's window opening, then shown again";
  EXPECT_EQ(heard[0].window, editor);
  EXPECT_EQ(heard[1].window, editor);
}

// What the user and other programs do raises the events their programs and the system raise.
TEST_F(WinEventsTest, TheUserAndOtherProgramsRaiseTheirEvents) {
  Hwnd editor = open(kEditor, "Editor");
  Hwnd text = desktop_.windows().create_foreign_window(
      {.process_id = kEditor, .thread_id = desktop_.windows().get_window_thread_process_id(editor).thread_id,
       .class_name = "Edit", .title = "", .style = kWsVisible | kWsChild, .parent = editor});
  HookThread hook(desktop_, kEventMin, kEventMax, kEditor);
  desktop_.windows().user_focuses(text);
  desktop_.windows().user_moves(editor, Rect{0, 0, 640, 480});
  desktop_.windows().user_restores(editor);
  desktop_.windows().program_scrolls(text);
  desktop_.windows().program_moves_caret(text, Rect{4, 2, 6, 18});
  std::vector<std::pair<std::uint32_t, Hwnd>> seen;
  for (const Heard& h : hook.heard()) seen.emplace_back(h.event, h.window);
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, Hwnd>>{{kEventSystemForeground, editor},
                                                              {kEventObjectFocus, text},
                                                              {kEventSystemMoveSizeStart, editor},
                                                              {kEventObjectLocationChange, editor},
                                                              {kEventSystemMoveSizeEnd, editor},
                                                              {kEventSystemMinimizeEnd, editor},
                                                              {kEventSystemScrollingStart, text},
                                                              {kEventObjectLocationChange, text}}));
  EXPECT_EQ(desktop_.windows().get_window_rect(editor)->width(), 640);
  EXPECT_EQ(desktop_.windows().get_gui_thread_info(desktop_.windows().get_window_thread_process_id(text).thread_id)
                ->caret,
            text);
}

TEST_F(WinEventsTest, OnlyTheInstallingThreadUnhooksAndEventsOnTheirWayAreDropped) {
  std::vector<Hwnd> heard;
  auto& events = desktop_.win_events();
  auto hook = events.set_win_event_hook(kEventObjectFocus, kEventObjectFocus,
                                        [&](Hwineventhook, std::uint32_t, Hwnd w, std::int32_t, std::int32_t,
                                            std::uint32_t, std::uint32_t) { heard.push_back(w); },
                                        0, 0, kWinEventOutOfContext);
  ASSERT_TRUE(hook);
  Hwnd editor = open(kEditor, "Editor");
  events.raise(kEventObjectFocus, editor);
  EXPECT_TRUE(heard.empty()) << "delivered only while the thread takes messages";
  bool other_thread_unhooked = true;
  std::jthread([&] { other_thread_unhooked = events.unhook_win_event(*hook); }).join();
  EXPECT_FALSE(other_thread_unhooked);
  EXPECT_TRUE(events.unhook_win_event(*hook));
  EXPECT_FALSE(events.unhook_win_event(*hook));
  Msg msg;
  EXPECT_FALSE(desktop_.windows().peek_message(msg, 0, 0, 0, kPmRemove));
  EXPECT_TRUE(heard.empty());
}

TEST_F(WinEventsTest, EventsArriveWhileThreadPeeks) {
  std::vector<Hwnd> heard;
  auto& events = desktop_.win_events();
  auto hook = events.set_win_event_hook(kEventObjectFocus, kEventObjectFocus,
                                        [&](Hwineventhook, std::uint32_t, Hwnd w, std::int32_t, std::int32_t,
                                            std::uint32_t, std::uint32_t) { heard.push_back(w); },
                                        0, 0, kWinEventOutOfContext);
  Hwnd editor = open(kEditor, "Editor");
  events.raise(kEventObjectFocus, editor);
  Msg msg;
  EXPECT_FALSE(desktop_.windows().peek_message(msg, 0, 0, 0, kPmRemove));
  EXPECT_EQ(heard, std::vector<Hwnd>{editor});
  EXPECT_TRUE(events.unhook_win_event(*hook));
}

TEST_F(WinEventsTest, BadHooksAreRefusedWithTheSystemsErrors) {
  auto proc = [](Hwineventhook, std::uint32_t, Hwnd, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {};
  auto& events = desktop_.win_events();
  struct Row {
    std::uint32_t first, last;
    bool with_proc;
    std::uint32_t flags;
    std::uint32_t error;
  };
  for (const Row& row : {Row{5, 4, true, 0, kErrorInvalidHookFilter}, Row{3, 3, false, 0, kErrorInvalidFilterProc},
                         Row{3, 3, true, kWinEventInContext, kErrorHookNeedsHmod}}) {
    auto hook = events.set_win_event_hook(row.first, row.last, row.with_proc ? WinEventProc(proc) : WinEventProc(), 0,
                                          0, row.flags);
    ASSERT_FALSE(hook);
    EXPECT_EQ(hook.error(), row.error);
  }
  events.set_hook_failure(kErrorNotEnoughMemory);
  EXPECT_FALSE(events.set_win_event_hook(3, 3, proc, 0, 0, 0));
  EXPECT_EQ(events.hook_count(), 0u);
}

TEST_F(WinEventsTest, AThreadsEndTakesItsHooks) {
  {
    HookThread hook(desktop_, kEventSystemForeground, kEventSystemForeground);
    EXPECT_EQ(desktop_.win_events().hook_count(), 1u);
  }
  EXPECT_EQ(desktop_.win_events().hook_count(), 0u);
}

}  // namespace
}  // namespace qm::os
