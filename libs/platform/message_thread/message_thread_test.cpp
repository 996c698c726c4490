#include "platform/message_thread/message_thread.h"

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/thread_name.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "testing/log_capture.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kUserMessage = 0x0401;

std::string error_text(const PlatformError& e) { return platform_error_text(e); }

class MessageThreadTest : public ::testing::Test {
 protected:
  MessageThread spawn(bool top_level = false) {
    auto thread = spawn_message_thread(desktop_.threads(), desktop_.windows(), "quillmere-message-thread", top_level);
    if (!thread) ADD_FAILURE() << error_text(thread.error());
    return std::move(*thread);
  }
  os::SimulatedWindows& windows() { return desktop_.windows(); }
  void settle() { ASSERT_TRUE(windows().wait_until_idle()); }

  // Holds the message thread inside a job until released, so that what is posted meanwhile waits.
  struct Blocker {
    std::latch entered{1};
    std::latch release{1};
  };
  void block(const MessageThread& thread, Blocker& blocker) {
    ASSERT_TRUE(post_to_message_thread(thread, [&blocker] {
      blocker.entered.count_down();
      blocker.release.wait();
    }));
    blocker.entered.wait();
  }

  testing::LogCapture log_;
  os::Desktop desktop_;
};

TEST_F(MessageThreadTest, SpawnedThreadOwnsAHiddenMessageOnlyWindow) {
  MessageThread thread = spawn();
  auto facts = windows().snapshot(thread.hwnd());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->class_name, "Quillmere.MessageWindow");
  EXPECT_EQ(facts->title, "Quillmere.MessageWindow");
  EXPECT_TRUE(facts->message_only);
  EXPECT_EQ(facts->thread_id, thread.thread_id());
  EXPECT_FALSE(windows().is_window_visible(thread.hwnd()));
  EXPECT_FALSE(on_message_thread(thread));
  auto inside = call_and_wait(thread, [&] { return std::pair{current_thread_name(), on_message_thread(thread)}; });
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->first, "quillmere-message-thread");
  EXPECT_TRUE(inside->second);
}

TEST_F(MessageThreadTest, TopLevelWindowIsAHiddenToolWindowThatNeverActivates) {
  MessageThread thread = spawn(true);
  auto facts = windows().snapshot(thread.hwnd());
  ASSERT_TRUE(facts);
  EXPECT_FALSE(facts->message_only);
  EXPECT_EQ(facts->style, os::kWsPopup);
  EXPECT_EQ(facts->ex_style, os::kWsExNoActivate | os::kWsExToolWindow);
  EXPECT_FALSE(windows().is_window_visible(thread.hwnd()));
  auto top_level = windows().enum_windows();
  EXPECT_NE(std::find(top_level.begin(), top_level.end(), thread.hwnd()), top_level.end());
}

TEST_F(MessageThreadTest, SecondThreadStartsThoughTheClassIsRegisteredAlready) {
  MessageThread first = spawn();
  MessageThread second = spawn();
  EXPECT_NE(first.hwnd(), second.hwnd());
  EXPECT_EQ(*windows().get_class_name(second.hwnd()), "Quillmere.MessageWindow");
  EXPECT_EQ(*call_and_wait(second, [] { return 7; }), 7);
}

TEST_F(MessageThreadTest, ThreadOrWindowThatCannotBeCreatedIsReported) {
  desktop_.threads().set_creation_failure("Resource temporarily unavailable");
  auto thread = spawn_message_thread(desktop_.threads(), windows(), "quillmere-message-thread", false);
  ASSERT_FALSE(thread);
  EXPECT_EQ(error_text(thread.error()), "message thread could not be spawned: Resource temporarily unavailable");
  desktop_.threads().set_creation_failure(std::nullopt);
  windows().set_creation_failure(os::kErrorNotEnoughMemory);
  thread = spawn_message_thread(desktop_.threads(), windows(), "quillmere-message-thread", false);
  ASSERT_FALSE(thread);
  EXPECT_EQ(error_text(thread.error()), "CreateWindowExW: Win32 error 0x80070008");
  EXPECT_TRUE(windows().wait_until_idle()) << "the thread that failed has ended";
}

TEST_F(MessageThreadTest, JobsAndCallsRunInPostingOrder) {
  MessageThread thread = spawn();
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(post_to_message_thread(thread, [&order, i] { order.push_back(i); }));
  auto last = call_and_wait(thread, [&] {
    order.push_back(5);
    return order.size();
  });
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, 6u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(MessageThreadTest, CallFromTheMessageThreadRunsInlineAndPostsNothing) {
  MessageThread thread = spawn();
  auto seen = call_and_wait(thread, [&] {
    std::vector<std::string> steps;
    auto inner = call_and_wait(thread, [&] {
      steps.push_back("inner");
      return windows().queued_messages(thread.thread_id()).size();
    });
    steps.push_back("after");
    return std::pair{steps, inner ? *inner : 99};
  });
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->first, (std::vector<std::string>{"inner", "after"}));
  EXPECT_EQ(seen->second, 0u) << "nothing was posted for the inner call";
}

TEST_F(MessageThreadTest, JobPostedAfterStopIsRefusedAndNeverRun) {
  MessageThread thread = spawn();
  stop_message_thread(thread);
  bool ran = false;
  auto posted = post_to_message_thread(thread, [&] { ran = true; });
  ASSERT_FALSE(posted);
  EXPECT_EQ(error_text(posted.error()), "message thread is stopping");
  auto called = call_and_wait(thread, [] { return 1; });
  ASSERT_FALSE(called);
  EXPECT_EQ(error_text(called.error()), "message thread is stopping");
  EXPECT_FALSE(ran);
  EXPECT_FALSE(windows().is_window(thread.hwnd()));
  stop_message_thread(thread);  // the second stop returns at once
}

TEST_F(MessageThreadTest, AJobNeverTravelsAsAPointerInAMessage) {
  MessageThread thread = spawn();
  Blocker blocker;
  block(thread, blocker);
  std::atomic<int> runs{0};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(post_to_message_thread(thread, [&] { ++runs; }));
  // The three jobs wait in the thread's own queue; one message, carrying no address, wakes the loop.
  auto queued = windows().queued_messages(thread.thread_id());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].message, kJobMessage);
  EXPECT_EQ(queued[0].hwnd, 0u);
  EXPECT_EQ(queued[0].wparam, 0u);
  blocker.release.count_down();
  settle();
  EXPECT_EQ(runs, 3);
  // Another program replaying that very message runs no job a second time.
  ASSERT_TRUE(windows().post_thread_message(thread.thread_id(), queued[0].message, queued[0].wparam, queued[0].lparam));
  settle();
  EXPECT_EQ(runs, 3);
}

TEST_F(MessageThreadTest, JobMessagesTheProgramDidNotPostAreIgnoredNeverRunOrFreed) {
  MessageThread thread = spawn();
  // What an old-style poster would have sent: the address of a boxed job.
  bool ran = false;
  auto box = std::make_unique<Job>([&ran] { ran = true; });
  const auto address = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(box.get()));
  struct Case {
    const char* name;
    bool to_window;
    std::uint64_t wparam;
    std::int64_t lparam;
  } cases[] = {
      {"no parameter", false, 0, 0},
      {"a job's address", false, 0, address},
      {"other parameters", false, 1, 0x1234},
      {"to the window", true, 0, address},
  };
  for (const auto& c : cases) {
    auto posted = c.to_window ? windows().post_message(thread.hwnd(), kJobMessage, c.wparam, c.lparam)
                              : windows().post_thread_message(thread.thread_id(), kJobMessage, c.wparam, c.lparam);
    ASSERT_TRUE(posted) << c.name;
    settle();
    EXPECT_FALSE(ran) << c.name;
  }
  (*box)();  // still alive and whole
  EXPECT_TRUE(ran);
  EXPECT_TRUE(log_.has(spdlog::level::debug, "ignored a job message the program did not post (wparam 0x0, lparam 0x0)"));
  EXPECT_TRUE(log_.has(spdlog::level::debug, "ignored a job message the program did not post (wparam 0x1, lparam 0x1234)"));
  EXPECT_EQ(*call_and_wait(thread, [] { return 1; }), 1) << "the thread still serves its own jobs";
}

TEST_F(MessageThreadTest, TimersFireFromTheDesktopClockAndStaleIdsAreIgnored) {
  MessageThread thread = spawn();
  std::vector<std::uint64_t> fired;
  add_message_handler(thread, os::kWmTimer, [&](std::uint64_t id, std::int64_t) { fired.push_back(id); });
  ASSERT_TRUE(set_message_timer(thread, 1, 120));
  desktop_.clock().advance(std::chrono::milliseconds(119));
  settle();
  EXPECT_TRUE(fired.empty());
  desktop_.clock().advance(std::chrono::milliseconds(1));
  settle();
  EXPECT_EQ(fired, (std::vector<std::uint64_t>{1}));
  desktop_.clock().advance(std::chrono::milliseconds(1000));  // missed periods do not pile up
  settle();
  EXPECT_EQ(fired, (std::vector<std::uint64_t>{1, 1}));

  // Another program posts timer messages: one for an id never set, one for an id killed.
  ASSERT_TRUE(windows().post_message(thread.hwnd(), os::kWmTimer, 7, 0));
  ASSERT_TRUE(kill_message_timer(thread, 1));
  ASSERT_TRUE(windows().post_message(thread.hwnd(), os::kWmTimer, 1, 0));
  desktop_.clock().advance(std::chrono::milliseconds(1000));
  settle();
  EXPECT_EQ(fired, (std::vector<std::uint64_t>{1, 1}));
  EXPECT_TRUE(log_.has(spdlog::level::debug, "ignored a timer message for timer 7 that the program did not set"));
  EXPECT_TRUE(log_.has(spdlog::level::debug, "ignored a timer message for timer 1 that the program did not set"));
}

TEST_F(MessageThreadTest, MessageForAWindowThatDiedIsIgnored) {
  MessageThread thread = spawn();
  auto dead = call_and_wait(thread, [&] {
    os::WindowRequest wanted;
    wanted.class_name = kMessageWindowClass;
    wanted.parent = os::kHwndMessage;
    os::Hwnd other = *windows().create_window(wanted);
    (void)windows().post_message(other, kUserMessage, 0, 0);
    (void)windows().destroy_window(other);
    return other;
  });
  ASSERT_TRUE(dead);
  settle();
  EXPECT_TRUE(log_.has(spdlog::level::debug,
                       fmt::format("ignored message 0x401 for window {:#x}, which no longer exists", *dead)));
  EXPECT_EQ(*call_and_wait(thread, [] { return 2; }), 2);
}

TEST_F(MessageThreadTest, QuitAndCloseFromAnotherProgramAreIgnored) {
  MessageThread thread = spawn();
  ASSERT_TRUE(windows().post_thread_message(thread.thread_id(), os::kWmQuit, 0, 0));
  ASSERT_TRUE(windows().post_message(thread.hwnd(), os::kWmClose, 0, 0));
  settle();
  EXPECT_TRUE(windows().is_window(thread.hwnd()));
  EXPECT_EQ(*call_and_wait(thread, [] { return 3; }), 3);
  EXPECT_TRUE(log_.has(spdlog::level::debug, "ignored a quit message the program did not post"));
  EXPECT_TRUE(log_.has(spdlog::level::debug, "ignored a close request the program did not make"));
}

TEST_F(MessageThreadTest, HandlersRunInOrderAndDecideTheAnswer) {
  MessageThread thread = spawn();
  std::vector<std::string> calls;
  add_message_handler(thread, kUserMessage, [&](std::uint64_t w, std::int64_t l) { calls.push_back(fmt::format("a {} {}", w, l)); });
  add_message_handler(thread, kUserMessage, [&](std::uint64_t w, std::int64_t l) { calls.push_back(fmt::format("b {} {}", w, l)); });
  EXPECT_EQ(windows().send_message(thread.hwnd(), kUserMessage, 5, -6), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"a 5 -6", "b 5 -6"}));

  // Without handlers the default procedure answers (the title's length); with one, 0.
  EXPECT_EQ(windows().send_message(thread.hwnd(), os::kWmGetTextLength, 0, 0), 23);
  EXPECT_EQ(windows().send_message(thread.hwnd(), os::kWmQueryEndSession, 0, 0), 1);
  add_message_handler(thread, os::kWmGetTextLength, [](std::uint64_t, std::int64_t) {});
  add_message_handler(thread, os::kWmQueryEndSession, [](std::uint64_t, std::int64_t) {});
  EXPECT_EQ(windows().send_message(thread.hwnd(), os::kWmGetTextLength, 0, 0), 0);
  EXPECT_EQ(windows().send_message(thread.hwnd(), os::kWmQueryEndSession, 0, 0), 1);
}

TEST_F(MessageThreadTest, HandlerAddedDuringDispatchRunsFromTheNextMessageOn) {
  MessageThread thread = spawn();
  std::vector<std::string> calls;
  bool added = false;
  add_message_handler(thread, kUserMessage, [&](std::uint64_t, std::int64_t) {
    calls.push_back("first");
    if (std::exchange(added, true)) return;
    add_message_handler(thread, kUserMessage, [&](std::uint64_t, std::int64_t) { calls.push_back("added"); });
  });
  windows().send_message(thread.hwnd(), kUserMessage, 0, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  windows().send_message(thread.hwnd(), kUserMessage, 0, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "added"}));
}

// While a job runs, the first post behind it is the one that posts the wake message, so a test
// can see that a job from another thread has been queued.
void wait_until_queued(os::SimulatedWindows& windows, const MessageThread& thread) {
  while (windows.queued_messages(thread.thread_id()).empty()) std::this_thread::yield();
}

TEST_F(MessageThreadTest, PostRacingWithStopIsRefusedOrRun) {
  MessageThread thread = spawn();
  Blocker blocker;
  block(thread, blocker);
  std::expected<int, PlatformError> called = std::unexpected(PlatformError::other("not answered"));
  std::jthread caller([&] { called = call_and_wait(thread, [] { return 42; }); });
  wait_until_queued(windows(), thread);
  std::atomic<int> runs{0};
  int accepted = 0;
  for (; accepted < 100; ++accepted) ASSERT_TRUE(post_to_message_thread(thread, [&] { ++runs; }));
  std::jthread stopper([&] { stop_message_thread(thread); });
  while (post_to_message_thread(thread, [&] { ++runs; })) ++accepted;
  EXPECT_EQ(runs, 0) << "everything waits behind the held job";
  blocker.release.count_down();
  stopper.join();
  caller.join();
  // Every post that got in before the stop ran once; the one after it was refused, not lost.
  EXPECT_EQ(runs, accepted);
  ASSERT_TRUE(called) << error_text(called.error());
  EXPECT_EQ(*called, 42);
}

TEST_F(MessageThreadTest, CallOnAJobDroppedUnrunAnswersStoppedBeforeCompleting) {
  MessageThread thread = spawn();
  std::latch entered{1}, release{1};
  std::expected<void, PlatformError> thrower = {};
  std::expected<int, PlatformError> behind = 0;
  std::jthread first([&] {
    thrower = call_and_wait(thread, [&]() -> void {
      entered.count_down();
      release.wait();
      throw std::runtime_error("broken job");
    });
  });
  entered.wait();
  std::jthread second([&] { behind = call_and_wait(thread, [] { return 1; }); });
  wait_until_queued(windows(), thread);
  release.count_down();
  first.join();
  second.join();
  ASSERT_FALSE(thrower);
  EXPECT_EQ(error_text(thrower.error()), "message thread stopped before completing the call");
  ASSERT_FALSE(behind);
  EXPECT_EQ(error_text(behind.error()), "message thread stopped before completing the call");
  EXPECT_TRUE(log_.has(spdlog::level::err, "a job panicked on message thread \"quillmere-message-thread\" and ended it: broken job"));
  ASSERT_TRUE(windows().wait_for_thread_exit(thread.thread_id()));
  EXPECT_FALSE(windows().is_window(thread.hwnd()));
  auto later = post_to_message_thread(thread, [] {});
  ASSERT_FALSE(later);
  EXPECT_EQ(error_text(later.error()), "message thread is stopping");
  stop_message_thread(thread);  // the panic that ended the thread is not the stopper's
}

TEST_F(MessageThreadTest, HandlerThatThrowsEndsTheThread) {
  MessageThread thread = spawn();
  add_message_handler(thread, kUserMessage, [](std::uint64_t, std::int64_t) { throw std::runtime_error("broken handler"); });
  ASSERT_TRUE(windows().post_message(thread.hwnd(), kUserMessage, 0, 0));
  ASSERT_TRUE(windows().wait_for_thread_exit(thread.thread_id()));
  EXPECT_TRUE(log_.has(spdlog::level::err,
                       "a handler of message 0x401 panicked on message thread \"quillmere-message-thread\" and ended it: broken handler"));
  auto called = call_and_wait(thread, [] { return 1; });
  ASSERT_FALSE(called);
  EXPECT_EQ(error_text(called.error()), "message thread is stopping");
}

TEST_F(MessageThreadTest, DroppingTheLastHandleOnItsOwnThreadDoesNotJoinItself) {
  std::optional<MessageThread> thread = spawn();
  const std::uint32_t id = thread->thread_id();
  const os::Hwnd hwnd = thread->hwnd();
  Blocker blocker;
  block(*thread, blocker);
  std::atomic<bool> ran{false};
  ASSERT_TRUE(post_to_message_thread(*thread, [keep = *thread, &ran] { ran = true; }));
  thread.reset();  // the job now holds the only handle
  blocker.release.count_down();
  ASSERT_TRUE(windows().wait_for_thread_exit(id));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(windows().is_window(hwnd));
}

}  // namespace
}  // namespace qm::platform
