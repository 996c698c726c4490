#include "app/shell/headless_shell.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qm::app {
namespace {

using nlohmann::ordered_json;
using Delivered = HeadlessShell::Delivered;

TEST(HeadlessShell, EventsReachTheWindowsTheyAreFor) {
  HeadlessShell shell;
  shell.open_window("popup");
  shell.open_window("settings");
  ASSERT_TRUE(shell.emit(EventTarget::all(), "settings:changed", ordered_json{{"language", "de"}}));
  ASSERT_TRUE(shell.emit(EventTarget::to("popup"), "popup:sticky", ordered_json(true)));
  ASSERT_TRUE(shell.emit(EventTarget::to("queue"), "queue-window:data", ordered_json()));  // not open: no error
  const std::vector<Delivered> want = {
      {"popup", "settings:changed", R"({"language":"de"})"},
      {"settings", "settings:changed", R"({"language":"de"})"},
      {"popup", "popup:sticky", "true"},
  };
  EXPECT_EQ(shell.delivered(), want);
}

TEST(HeadlessShell, RefusedEmitsSayWhy) {
  HeadlessShell shell;
  shell.open_window("popup");
  for (const char* name : {"", "clips changed", "clips:changed!", "toast\n"})
    EXPECT_FALSE(shell.emit(EventTarget::all(), name, ordered_json())) << name;
  EXPECT_TRUE(shell.emit(EventTarget::all(), "queue-window/data_2:x", ordered_json()));
  shell.close_event_channel();
  auto closed = shell.emit(EventTarget::all(), "clips:changed", ordered_json());
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "the event channel is closed");
  EXPECT_EQ(shell.delivered().size(), 1u);
}

TEST(HeadlessShell, InvokeNobodyTakesIsAnsweredNotFound) {
  HeadlessShell shell;
  int reached = 0;
  shell.set_invoke_handler([&](Invoke invoke) {
    ++reached;
    if (invoke.command != "taken") {
      std::move(invoke.resolver).release();
      return false;
    }
    std::move(invoke.resolver).resolve_null();
    return true;
  });
  struct Case {
    const char* command;
    Answer want;
    int reached;
  };
  const Case cases[] = {
      {"taken", Answer::success("null"), 1},
      {"other", Answer::failure("Command other not found"), 1},
      // The shell's own plug-ins own these names; they never reach the program.
      {"plugin:event|listen", Answer::failure("Command plugin:event|listen not found"), 0},
  };
  for (const auto& c : cases) {
    reached = 0;
    auto call = shell.invoke("popup", c.command, ordered_json::object());
    EXPECT_EQ(call.answer(), c.want) << c.command;
    EXPECT_EQ(call.answer_count(), 1u) << c.command;
    EXPECT_EQ(reached, c.reached) << c.command;
  }
}

TEST(HeadlessShell, ExitRequestIsRecorded) {
  HeadlessShell shell;
  EXPECT_EQ(shell.exit_code(), std::nullopt);
  ASSERT_TRUE(shell.request_exit(0));
  EXPECT_EQ(shell.exit_code(), 0);
}

TEST(HeadlessShell, PostedJobsWaitForTheEventLoopThreadAndRunInOrder) {
  HeadlessShell shell;
  std::vector<int> ran;
  ASSERT_TRUE(shell.post([&] {
    ran.push_back(1);
    (void)shell.post([&] { ran.push_back(3); });
  }));
  ASSERT_TRUE(shell.post([&] { ran.push_back(2); }));
  EXPECT_TRUE(ran.empty()) << "nothing runs on the posting thread";
  EXPECT_EQ(shell.run_posted(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(shell.post([&] { ran.push_back(4); }));
  shell.end_event_loop();
  EXPECT_EQ(shell.post([] {}).error(), "the event loop has ended");
  EXPECT_EQ(shell.run_posted(), 0u) << "what waited is dropped with the loop";
}

TEST(HeadlessShell, EachWindowIsTheDesktopWindowItWasNamed) {
  HeadlessShell shell;
  EXPECT_EQ(shell.window_handle("popup"), std::nullopt);
  shell.set_window_handle("popup", 0x10010);
  shell.set_window_handle("queue", 0x10012);
  EXPECT_EQ(shell.window_handle("popup"), 0x10010u);
  EXPECT_EQ(shell.window_handle("queue"), 0x10012u);
  shell.set_window_handle("popup", std::nullopt);
  EXPECT_EQ(shell.window_handle("popup"), std::nullopt) << "the window went";
  EXPECT_EQ(shell.window_handle("settings"), std::nullopt);
}

TEST(StateStore, RecordsAreFoundByTypeAndRegisteredOnce) {
  struct Pending {
    int n = 0;
  };
  StateStore store;
  EXPECT_EQ(store.find<Pending>(), nullptr);
  EXPECT_TRUE(store.manage(std::make_shared<Pending>(Pending{1})));
  EXPECT_FALSE(store.manage(std::make_shared<Pending>(Pending{2})));
  ASSERT_NE(store.find<Pending>(), nullptr);
  EXPECT_EQ(store.find<Pending>()->n, 1);
  EXPECT_EQ(store.find<int>(), nullptr);
}

// A start's records join the shell's whole; a type the shell holds already keeps its record.
TEST(StateStore, AStartsRecordsJoinTheShellsAndEarlierOnesStay) {
  struct Theme {
    int n = 0;
  };
  struct Capture {
    int n = 0;
  };
  StateStore shell;
  ASSERT_TRUE(shell.manage(std::make_shared<Theme>(Theme{1})));
  StateStore started;
  ASSERT_TRUE(started.manage(std::make_shared<Capture>(Capture{2})));
  EXPECT_TRUE(shell.manage_all(started));
  ASSERT_NE(shell.find<Capture>(), nullptr);
  EXPECT_EQ(shell.find<Capture>(), started.find<Capture>());
  EXPECT_EQ(shell.find<Theme>()->n, 1);

  StateStore again;
  ASSERT_TRUE(again.manage(std::make_shared<Theme>(Theme{3})));
  EXPECT_FALSE(shell.manage_all(again));
  EXPECT_EQ(shell.find<Theme>()->n, 1);
  EXPECT_FALSE(shell.manage_all(shell));
}

}  // namespace
}  // namespace qm::app
