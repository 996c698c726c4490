#include "app/dispatch/dispatch.h"

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/command_task.h"
#include "app/shell/headless_shell.h"
#include "runtime/runtime.h"
#include "runtime/task.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

// A managed record standing in for the application state.
struct Counter {
  static constexpr std::string_view kStateName = "Counter";
  std::atomic<int> runs{0};
};

CommandResult count_run(Call& call) {
  auto state = call.state<Counter>();
  if (!state) return std::unexpected(state.error());
  ++(*state)->runs;
  return ordered_json((*state)->runs.load());
}

CommandResult set_sticky(Call& call) {
  auto state = call.state<Counter>();
  if (!state) return std::unexpected(state.error());
  auto sticky = call.required<bool>("sticky");
  if (!sticky) return std::unexpected(sticky.error());
  ++(*state)->runs;
  return ordered_json(*sticky);
}

CommandResult frame_after(Call& call) {
  auto ms = call.optional<std::uint32_t>("frameAfterMs");
  if (!ms) return std::unexpected(ms.error());
  return *ms ? ordered_json(**ms) : ordered_json("absent");
}

// Reads `window` then `monitor`: the first failure is the answer, what follows is not read.
CommandResult two_args(Call& call) {
  auto window = call.required<std::string>("window");
  if (!window) return std::unexpected(window.error());
  auto monitor = call.required<std::string>("monitor");
  if (!monitor) return std::unexpected(monitor.error());
  return ordered_json(*window + "/" + *monitor);
}

CommandResult no_result(Call&) { return ordered_json(); }
CommandResult body_error(Call&) { return std::unexpected("the windows are not being placed"); }
CommandResult body_throws(Call&) { throw std::runtime_error("index 3 out of range"); }
CommandResult caller(Call& call) { return ordered_json(std::string(call.window())); }

CommandTask async_echo(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::string upper, co_await runtime::blocking(call.runtime(), [&] { return text + "!"; }),
                         task_failure);
  co_return ordered_json(upper);
}

CommandTask async_blocking_fails(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const int done,
                         co_await runtime::blocking(call.runtime(), []() -> int { throw std::runtime_error("disk is full"); }),
                         task_failure);
  co_return ordered_json(done);
}

CommandTask async_throws(Call&) {
  throw std::logic_error("no such queue entry");
  co_return ordered_json();
}

CommandTask async_state(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<Counter> state, call.state<Counter>());
  ++state->runs;
  co_return ordered_json();
}

// Two calls the test orders: `first` finishes only after `second` has answered.
std::shared_ptr<std::latch> g_second_done;
std::shared_ptr<std::atomic<bool>> g_release;

CommandTask async_first(Call& call) {
  auto latch = g_second_done;
  auto waited = co_await runtime::blocking(call.runtime(), [&latch] {
    for (int i = 0; i < 60000; ++i) {  // a bound against a hang
      if (latch->try_wait()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  });
  co_return ordered_json(waited.value_or(false) ? "first" : "timed out");
}

CommandTask async_second(Call&) {
  co_return ordered_json("second");
}

CommandTask async_held(Call& call) {
  auto release = g_release;
  co_await runtime::blocking(call.runtime(), [&release] {
    while (!release->load()) std::this_thread::yield();
  });
  co_return ordered_json("ran on");
}

constexpr std::array kTestCommands = {
    sync_command<&count_run>("count_run", CommandFamily::Popup),
    sync_command<&set_sticky>("popup_set_sticky", CommandFamily::Popup),
    sync_command<&frame_after>("popup_shown", CommandFamily::Popup),
    sync_command<&two_args>("popup_placing_monitor", CommandFamily::Popup),
    sync_command<&no_result>("popup_pointer_down", CommandFamily::Popup),
    sync_command<&body_error>("popup_cancel_placing", CommandFamily::Popup),
    sync_command<&body_throws>("body_throws", CommandFamily::Popup),
    sync_command<&caller>("caller", CommandFamily::Popup),
    sync_command("not_built_yet", CommandFamily::Popup),
    async_command<&async_echo>("async_echo", CommandFamily::Popup),
    async_command<&async_blocking_fails>("async_blocking_fails", CommandFamily::Popup),
    async_command<&async_throws>("async_throws", CommandFamily::Popup),
    async_command<&async_state>("async_state", CommandFamily::Popup),
    async_command<&async_first>("async_first", CommandFamily::Popup),
    async_command<&async_second>("async_second", CommandFamily::Popup),
    async_command<&async_held>("async_held", CommandFamily::Popup),
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : table_(kTestCommands) {
    shell_.set_invoke_handler([this](Invoke invoke) { return dispatch_command(std::move(invoke), table_, source_); });
    shell_.state().manage(counter_);
  }

  // The call's one answer, after checking it came exactly once.
  Answer answer_of(const PendingCall& call) {
    auto answer = call.wait();
    EXPECT_TRUE(answer.has_value()) << "no answer";
    EXPECT_EQ(call.answer_count(), 1u);
    return answer.value_or(Answer::failure("<no answer>"));
  }
  Answer run(std::string command, const ordered_json& args = ordered_json::object()) {
    return answer_of(shell_.invoke("popup", std::move(command), args));
  }

  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  CommandTable table_;
  HeadlessShell shell_;
  std::shared_ptr<Counter> counter_ = std::make_shared<Counter>();
};

TEST_F(DispatchTest, OnlyTheExactNameReachesAHandler) {
  for (std::string name : {"Count_run", "COUNT_RUN", "count_run ", " count_run", "count_runs", "count_ru", "count",
                           "", "not_built_yet", "plugin:count_run"}) {
    EXPECT_EQ(run(name), Answer::failure("Command " + name + " not found")) << name;
  }
  // A control character in the name shows as its escape.
  EXPECT_EQ(run("count_run\n"), Answer::failure("Command count_run\\n not found"));
  EXPECT_EQ(counter_->runs.load(), 0);
  EXPECT_EQ(run("count_run"), Answer::success("1"));
}

TEST_F(DispatchTest, ArgumentsAreReadByKeyWithTheirExactErrors) {
  struct Case {
    const char* command;
    ordered_json args;
    Answer want;
  };
  const std::string sticky = "invalid args `sticky` for command `popup_set_sticky`: ";
  const std::string shown = "invalid args `frameAfterMs` for command `popup_shown`: ";
  const Case cases[] = {
      {"popup_set_sticky", {{"sticky", true}}, Answer::success("true")},
      {"popup_set_sticky", ordered_json::object(),
       Answer::failure(sticky + "command popup_set_sticky missing required key sticky")},
      {"popup_set_sticky", {{"Sticky", true}},
       Answer::failure(sticky + "command popup_set_sticky missing required key sticky")},
      {"popup_set_sticky", {{"sticky", "yes"}},
       Answer::failure(sticky + "invalid type: string \"yes\", expected a boolean")},
      {"popup_set_sticky", {{"sticky", nullptr}}, Answer::failure(sticky + "invalid type: null, expected a boolean")},
      {"popup_set_sticky", ordered_json::array({true}),
       Answer::failure(sticky + "command popup_set_sticky missing required key sticky")},
      {"popup_set_sticky", ordered_json(), Answer::failure(sticky + "command popup_set_sticky missing required key sticky")},
      {"popup_shown", {{"frameAfterMs", 16}}, Answer::success("16")},
      {"popup_shown", ordered_json::object(), Answer::success("\"absent\"")},
      {"popup_shown", {{"frameAfterMs", nullptr}}, Answer::success("\"absent\"")},
      {"popup_shown", {{"frameAfterMs", -1}}, Answer::failure(shown + "invalid value: integer `-1`, expected u32")},
      {"popup_shown", {{"frameAfterMs", 1.5}}, Answer::failure(shown + "invalid type: floating point `1.5`, expected u32")},
      {"popup_placing_monitor", {{"window", "queue"}, {"monitor", "cursor"}}, Answer::success("\"queue/cursor\"")},
      // The first failing argument answers; the later one is not read.
      {"popup_placing_monitor", {{"window", 5}},
       Answer::failure("invalid args `window` for command `popup_placing_monitor`: invalid type: integer `5`, expected a "
                       "string")},
      {"popup_placing_monitor", {{"window", "popup"}},
       Answer::failure(
           "invalid args `monitor` for command `popup_placing_monitor`: command popup_placing_monitor missing required "
           "key monitor")},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.command, c.args), c.want) << c.command << " " << c.args.dump();
}

TEST_F(DispatchTest, ArgumentNestedTooDeepIsRefusedInsteadOfOverflowingTheStack) {
  // Far past the reader's limit, yet shallow enough for the test's own copies of the value under
  // the sanitizers' larger stack frames.
  ordered_json args = {{"sticky", ordered_json::array()}};
  ordered_json* at = &args["sticky"];
  for (int i = 1; i < 1'000; ++i) at = &at->emplace_back(ordered_json::array());
  EXPECT_EQ(run("popup_set_sticky", args), Answer::failure("recursion limit exceeded"));
  EXPECT_EQ(counter_->runs.load(), 0);
}

TEST_F(DispatchTest, BytesPayloadFailsEveryKeyButLeavesArgumentlessCommandsAlone) {
  auto with_bytes = [&](std::string command) {
    return answer_of(shell_.invoke("popup", std::move(command), Payload::bytes({1, 2, 3})));
  };
  EXPECT_EQ(with_bytes("popup_set_sticky"),
            Answer::failure("invalid args `sticky` for command `popup_set_sticky`: command popup_set_sticky expected a "
                            "value for key sticky but the IPC call used a bytes payload"));
  EXPECT_EQ(with_bytes("popup_shown"),
            Answer::failure("invalid args `frameAfterMs` for command `popup_shown`: command popup_shown expected a value "
                            "for key frameAfterMs but the IPC call used a bytes payload"));
  EXPECT_EQ(with_bytes("popup_pointer_down"), Answer::success("null"));
}

TEST_F(DispatchTest, SynchronousAnswersBeforeDispatchReturns) {
  struct Case {
    const char* command;
    Answer want;
  };
  const Case cases[] = {
      {"popup_pointer_down", Answer::success("null")},
      {"popup_cancel_placing", Answer::failure("the windows are not being placed")},  // body error, no prefix
      {"body_throws", Answer::failure("task failed: index 3 out of range")},
  };
  for (const auto& c : cases) {
    auto call = shell_.invoke("popup", c.command, ordered_json::object());
    ASSERT_EQ(call.answer(), c.want) << c.command;  // already there: no waiting
    EXPECT_EQ(call.answer_count(), 1u) << c.command;
  }
}

TEST_F(DispatchTest, HandlerSeesTheCallingWindow) {
  EXPECT_EQ(answer_of(shell_.invoke("queue", "caller", ordered_json::object())), Answer::success("\"queue\""));
}

TEST_F(DispatchTest, MissingStateAnswersAnErrorAndTheBodyDoesNotRun) {
  HeadlessShell bare;  // set-up has not registered the record yet
  bare.set_invoke_handler([this](Invoke invoke) { return dispatch_command(std::move(invoke), table_, source_); });
  for (const char* command : {"count_run", "async_state", "popup_set_sticky"}) {
    auto call = bare.invoke("popup", command, ordered_json{{"sticky", true}});
    auto answer = call.wait();
    ASSERT_TRUE(answer) << command;
    EXPECT_EQ(*answer, Answer::failure(std::string("command ") + command + " needs Counter, which is not registered yet"));
    EXPECT_EQ(call.answer_count(), 1u);
  }
  EXPECT_EQ(counter_->runs.load(), 0);
}

TEST_F(DispatchTest, AsynchronousCommandsAnswerFromTheirTask) {
  struct Case {
    const char* command;
    ordered_json args;
    Answer want;
  };
  const Case cases[] = {
      {"async_echo", {{"text", "hi"}}, Answer::success("\"hi!\"")},
      {"async_echo", ordered_json::object(),
       Answer::failure("invalid args `text` for command `async_echo`: command async_echo missing required key text")},
      {"async_blocking_fails", ordered_json::object(), Answer::failure("task failed: disk is full")},
      {"async_throws", ordered_json::object(), Answer::failure("task failed: no such queue entry")},
      {"async_state", ordered_json::object(), Answer::success("null")},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.command, c.args), c.want) << c.command;
}

TEST_F(DispatchTest, AnswersFindTheirOwnCallsWhateverTheOrder) {
  g_second_done = std::make_shared<std::latch>(1);
  auto first = shell_.invoke("popup", "async_first", ordered_json::object());
  auto second = shell_.invoke("popup", "async_second", ordered_json::object());
  EXPECT_EQ(answer_of(second), Answer::success("\"second\""));
  EXPECT_FALSE(first.answer().has_value());
  g_second_done->count_down();
  EXPECT_EQ(answer_of(first), Answer::success("\"first\""));
}

TEST_F(DispatchTest, ShutdownAnswersTasksThatCannotFinish) {
  g_release = std::make_shared<std::atomic<bool>>(false);
  auto held = shell_.invoke("popup", "async_held", ordered_json::object());
  std::thread stopper([&] { runtime_.shutdown(); });
  while (!runtime_.stopping()) std::this_thread::yield();
  g_release->store(true);  // the blocking part ends, but its task is not resumed any more
  stopper.join();
  EXPECT_EQ(answer_of(held), Answer::failure(std::string(kTaskStopped)));

  // A command that arrives after shutdown is answered at once.
  EXPECT_EQ(run("async_echo", {{"text", "late"}}), Answer::failure(std::string(kTaskStopped)));
}

TEST(InvokeHandler, UnknownNameIsNotFound) {
  HeadlessShell shell;
  shell.set_invoke_handler(&invoke_handler);
  auto call = shell.invoke("settings", "no_such_command", ordered_json::object());
  EXPECT_EQ(call.answer(), Answer::failure("Command no_such_command not found"));
  EXPECT_EQ(call.answer_count(), 1u);
}

}  // namespace
}  // namespace qm::app
