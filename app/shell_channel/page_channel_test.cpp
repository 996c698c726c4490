#include "app/shell_channel/page_channel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/configuration/external_links.h"
#include "app/dispatch/dispatch.h"
#include "app/dispatch/handlers.h"
#include "app/shell/headless_shell.h"
#include "app/shell_channel/page_message.h"
#include "base/check.h"
#include "base/json/write.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

struct Sent {
  PageRef page;
  std::string message;
  bool operator==(const Sent&) const = default;
};

// A transport that keeps what the channel sends and the window operations it asks for.
class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest()
      : permissions_(page_permissions(kExternalLinks)),
        channel_(app_, permissions_, "0.2.3-beta",
                 PageChannelHost{
                     .deliver = [this](const PageRef& page, std::string m) { sent_.push_back({page, std::move(m)}); },
                     .window_operation =
                         [this](std::string_view window, ShellOperation op, const json::Node&, Resolver r) {
                           operations_.push_back({std::string(window), op});
                           std::move(r).resolve(ordered_json(true));
                         },
                     .open_address =
                         [this](std::string_view address) -> std::expected<void, std::string> {
                           opened_.push_back(std::string(address));
                           return {};
                         },
                 }) {
    for (std::string_view w : {"popup", "settings", "notice", "queue"}) channel_.page_loaded({std::string(w), 1});
  }

  void call(const PageRef& page, std::uint64_t id, std::string_view command, const ordered_json& args = ordered_json::object(),
            bool own_origin = true) {
    const ordered_json m = {{"kind", "invoke"}, {"id", id}, {"command", command}, {"args", args}};
    channel_.receive(page, own_origin, m.dump());
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& s : sent_) out.push_back(s.message);
    return out;
  }

  HeadlessShell app_;
  PagePermissions permissions_;
  std::vector<Sent> sent_;
  std::vector<std::pair<std::string, ShellOperation>> operations_;
  std::vector<std::string> opened_;
  PageChannel channel_;
};

const PageRef kPopup{"popup", 1};
const PageRef kSettings{"settings", 1};

TEST_F(ChannelTest, CommandsReachTheHandlerWithTheirWindowAndAreAnsweredOnce) {
  std::vector<std::string> seen;
  channel_.set_invoke_handler([&](Invoke invoke) {
    seen.push_back(invoke.window + " " + invoke.command + " " + json::write_compact(*invoke.payload.json_value()));
    if (invoke.command == "query_clips") {
      std::move(invoke.resolver).resolve(ordered_json{{"items", ordered_json::array()}});
      return true;
    }
    if (invoke.command == "delete_clip") {
      std::move(invoke.resolver).reject("the clip is gone");
      return true;
    }
    std::move(invoke.resolver).release();
    return false;
  });
  call(kPopup, 1, "query_clips", {{"limit", 5}});
  call(kSettings, 2, "delete_clip", {{"clipId", "a1"}});
  call(kPopup, 3, "no_such_command");
  channel_.receive(kPopup, true, R"({"kind":"invoke","id":4,"command":"query_clips"})");  // no arguments
  EXPECT_EQ(seen, (std::vector<std::string>{"popup query_clips {\"limit\":5}", "settings delete_clip {\"clipId\":\"a1\"}",
                                            "popup no_such_command {}", "popup query_clips {}"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            R"({"kind":"answer","id":1,"ok":true,"value":{"items":[]}})",
                            R"({"kind":"answer","id":2,"ok":false,"error":"the clip is gone"})",
                            R"({"kind":"answer","id":3,"ok":false,"error":"Command no_such_command not found"})",
                            R"({"kind":"answer","id":4,"ok":true,"value":{"items":[]}})",
                        }));
  EXPECT_EQ(sent_[1].page, kSettings);
}

TEST_F(ChannelTest, WithoutAHandlerEveryCommandIsNotFound) {
  call(kPopup, 9, "query_clips");
  EXPECT_EQ(messages(), (std::vector<std::string>{R"({"kind":"answer","id":9,"ok":false,"error":"Command query_clips not found"})"}));
}

TEST_F(ChannelTest, APageOfAnotherOriginGetsNoAnswerAndReachesNothing) {
  int reached = 0;
  channel_.set_invoke_handler([&](Invoke invoke) {
    ++reached;
    std::move(invoke.resolver).resolve_null();
    return true;
  });
  testing::LogCapture log;
  call(kPopup, 1, "query_clips", ordered_json::object(), false);
  call(kPopup, 2, "plugin:event|listen", {{"event", "clips:changed"}}, false);
  call(kPopup, 3, "plugin:opener|open_url", {{"url", "https://quillmere.app/"}}, false);
  ASSERT_TRUE(channel_.emit(EventTarget::all(), "clips:changed", ordered_json()));
  EXPECT_EQ(reached, 0);
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(log.has(spdlog::level::warn,
                      "a page of another origin in the popup window called the program; it gets no answer"));
}

TEST_F(ChannelTest, EventsGoOnlyToPagesThatSubscribedAndEndWithThePage) {
  call(kPopup, 1, "plugin:event|listen", {{"event", "clips:changed"}});
  call(kSettings, 1, "plugin:event|listen", {{"event", "clips:changed"}});
  call(kSettings, 2, "plugin:event|listen", {{"event", "settings:changed"}});
  sent_.clear();
  ASSERT_TRUE(channel_.emit(EventTarget::all(), "clips:changed", ordered_json{{"n", 1}}));
  ASSERT_TRUE(channel_.emit(EventTarget::to("popup"), "settings:changed", ordered_json()));  // popup did not subscribe
  ASSERT_TRUE(channel_.emit(EventTarget::to("settings"), "settings:changed", ordered_json("de")));
  const std::vector<Sent> want = {
      {kPopup, R"({"kind":"event","event":"clips:changed","payload":{"n":1}})"},
      {kSettings, R"({"kind":"event","event":"clips:changed","payload":{"n":1}})"},
      {kSettings, R"({"kind":"event","event":"settings:changed","payload":"de"})"},
  };
  EXPECT_EQ(sent_, want);

  // The popup ends its subscription; the main window reloads, and its new page has none.
  call(kPopup, 2, "plugin:event|unlisten", {{"event", "clips:changed"}});
  channel_.page_loaded({"settings", 2});
  sent_.clear();
  call(kSettings, 3, "plugin:event|listen", {{"event", "toast"}});  // from the old page: no effect
  ASSERT_TRUE(channel_.emit(EventTarget::all(), "clips:changed", ordered_json()));
  ASSERT_TRUE(channel_.emit(EventTarget::all(), "toast", ordered_json()));
  EXPECT_EQ(messages(), (std::vector<std::string>{R"({"kind":"answer","id":3,"ok":true,"value":null})"}));
}

TEST_F(ChannelTest, RefusedEmitsAndSubscriptionsSayWhy) {
  call(kPopup, 1, "plugin:event|listen", {{"event", "clips changed"}});
  call(kPopup, 2, "plugin:event|listen", ordered_json::object());
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            R"({"kind":"answer","id":1,"ok":false,"error":"invalid event name `clips changed`: only letters, digits, `-`, `/`, `:` and `_` may be used"})",
                            R"({"kind":"answer","id":2,"ok":false,"error":"the subscription names no event"})",
                        }));
  EXPECT_FALSE(channel_.emit(EventTarget::all(), "", ordered_json()));
  channel_.close_events();
  EXPECT_EQ(channel_.emit(EventTarget::all(), "clips:changed", ordered_json()).error(), "the event channel is closed");
}

TEST_F(ChannelTest, ShellCallsAreCheckedBeforeTheyRun) {
  call(kPopup, 1, "plugin:app|version");
  call(kPopup, 2, "plugin:window|start_dragging");
  call(kSettings, 3, "plugin:window|is_maximized");
  call(kPopup, 4, "plugin:tray|new");
  call({"main", 1}, 5, "plugin:window|show");
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            R"({"kind":"answer","id":1,"ok":true,"value":"0.2.3-beta"})",
                            R"({"kind":"answer","id":2,"ok":true,"value":true})",
                            R"({"kind":"answer","id":3,"ok":true,"value":true})",
                            R"({"kind":"answer","id":4,"ok":false,"error":"`plugin:tray|new` is not allowed for the pages"})",
                            R"({"kind":"answer","id":5,"ok":false,"error":"the window `main` may not call `plugin:window|show`"})",
                        }));
  const std::vector<std::pair<std::string, ShellOperation>> want = {{"popup", ShellOperation::WindowStartDragging},
                                                                    {"settings", ShellOperation::WindowIsMaximized}};
  EXPECT_EQ(operations_, want);
}

TEST_F(ChannelTest, OnlyAllowedAddressesAreOpened) {
  call(kSettings, 1, "plugin:opener|open_url", {{"url", "https://docs.quillmere.app/en/feedback?v=0.2.3"}});
  call(kSettings, 2, "plugin:opener|open_url", {{"url", "http://docs.quillmere.app/en"}});
  call(kSettings, 3, "plugin:opener|open_url", {{"url", 5}});
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://docs.quillmere.app/en/feedback?v=0.2.3"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            R"({"kind":"answer","id":1,"ok":true,"value":null})",
                            R"({"kind":"answer","id":2,"ok":false,"error":"this address may not be opened"})",
                            R"({"kind":"answer","id":3,"ok":false,"error":"no address to open"})",
                        }));
}

TEST_F(ChannelTest, MalformedMessagesAreAnsweredWhenTheirCallIsKnown) {
  testing::LogCapture log;
  const char* messages_in[] = {
      "not json",
      "[1,2]",
      R"({"kind":"event","id":1})",
      R"({"kind":"invoke","command":"x"})",
      R"({"kind":"invoke","id":-1,"command":"x"})",
      R"({"kind":"invoke","id":9007199254740992,"command":"x"})",
      R"({"kind":"invoke","id":7,"command":""})",
      R"({"kind":"invoke","id":8,"command":"x","args":[1]})",
  };
  for (const char* m : messages_in) channel_.receive(kPopup, true, m);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            R"({"kind":"answer","id":7,"ok":false,"error":"no command name"})",
                            R"({"kind":"answer","id":8,"ok":false,"error":"the arguments are no object"})",
                        }));
  EXPECT_EQ(log.lines().size(), std::size(messages_in));
}

}  // namespace
}  // namespace qm::app

namespace qm::app {
namespace {

std::string failure_message(std::uint64_t id, std::string_view error) {
  return answer_message(id, Answer::failure(std::string(error)));
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each message's call is answered with why its body does not read whenever its id can be found;
// the page's promise then settles at once instead of waiting for ever.
TEST_F(ChannelTest, AnInvokeWhoseBodyDoesNotReadIsAnsweredByItsId) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::uint64_t> id;  // none: no answer
    std::string error;
  } cases[] = {
      {"a lone leading surrogate (a string cut inside a pair)",
       R"({"kind":"invoke","id":1,"command":"query_clips","args":{"query":"a\ud83d"}})", 1,
       "unexpected end of hex escape at line 1 column 73"},
      {"a lone trailing surrogate", R"({"kind":"invoke","id":2,"command":"query_clips","args":{"query":"\udc00"}})", 2,
       "lone leading surrogate in hex escape at line 1 column 71"},
      {"nesting over 128", R"({"kind":"invoke","id":3,"command":"query_clips","args":{"q":)" + nested(200) + "}}", 3,
       "recursion limit exceeded at line 1 column 187"},
      {"nesting over 128 before the id", R"({"kind":"invoke","args":{"q":)" + nested(5000) + R"(},"id":4,"command":"x"})",
       4, "recursion limit exceeded at line 1 column 156"},
      {"invalid UTF-8", "{\"kind\":\"invoke\",\"id\":5,\"command\":\"query_clips\",\"args\":{\"query\":\"a\xFF\"}}", 5,
       "invalid unicode code point at line 1 column 68"},
      {"invalid UTF-8 in a name before the id", "{\"kind\":\"invoke\",\"\xC3(\":1,\"id\":6,\"command\":\"x\"}", 6,
       "invalid unicode code point at line 1 column 21"},
      {"a trailing NUL", std::string(R"({"kind":"invoke","id":7,"command":"query_clips","args":{}})") + '\0', 7,
       "trailing characters at line 1 column 59"},
      {"a control character in a string", "{\"kind\":\"invoke\",\"id\":8,\"command\":\"x\",\"args\":{\"a\":\"\n\"}}", 8,
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 52"},
      {"a message cut short after its id", R"({"kind":"invoke","id":9,"command":"query_clips","args":{"query":)", 9,
       "EOF while parsing a value at line 1 column 64"},
      {"a repeated argument", R"({"kind":"invoke","id":10,"command":"query_clips","args":{"query":{},"query":1}})", 10,
       "duplicate field `query` at line 1 column 75"},
      {"a name repeated deep inside", R"({"kind":"invoke","id":11,"command":"x","args":{"a":[{"b":1,"b":2}]}})", 11,
       "duplicate field `b` at line 1 column 62"},
      {"a repeated envelope name", R"({"kind":"invoke","id":12,"command":"x","command":"y"})", 12,
       "duplicate field `command` at line 1 column 48"},
      // Without a readable id there is no call to answer.
      {"a repeated id", R"({"kind":"invoke","id":13,"id":14,"command":"x","args":{"a":"\ud83d"}})", {}, ""},
      {"an id that is no call id", R"({"kind":"invoke","id":"15","command":"x","args":{"a":"\ud83d"}})", {}, ""},
      {"a string that never ends before the id", R"({"kind":"invoke","args":{"a":"\"},"id":16})", {}, ""},
      {"no invoke", R"({"kind":"answer","id":17,"args":{"a":"\ud83d"}})", {}, ""},
      {"no object", R"([{"kind":"invoke","id":18}, "\ud83d"])", {}, ""},
  };
  testing::LogCapture log;
  for (const auto& c : cases) {
    sent_.clear();
    channel_.receive(kPopup, true, c.text);
    std::vector<std::string> want;
    if (c.id) want.push_back(failure_message(*c.id, c.error));
    EXPECT_EQ(messages(), want) << c.what;
  }
  EXPECT_EQ(log.lines().size(), std::size(cases));
}

// An argument object of 100,000 names (1.1 MB) reaches the command whole, in the page's order. Its
// reading is linear in the names (bench/json_reader_bench.cpp times it); it once took 14 s, and
// every other page waited meanwhile.
TEST_F(ChannelTest, AnArgumentObjectOf100000NamesReachesTheCommandWhole) {
  std::string args = "{";
  for (int i = 0; i < 100'000; ++i)
    args += (i ? ",\"n" : "\"n") + std::to_string(100'000 + i).substr(1) + "\":" + std::to_string(i % 10);
  args += "}";
  std::vector<std::string> seen;
  channel_.set_invoke_handler([&](Invoke invoke) {
    const json::Node& got = *invoke.payload.json_value();
    seen = {std::to_string(got.members.size()), got.members.front().name, got.members.back().name + "=" +
                                                                            got.members.back().value.text};
    std::move(invoke.resolver).resolve_null();
    return true;
  });
  channel_.receive(kPopup, true, R"({"kind":"invoke","id":5,"command":"query_clips","args":)" + args + "}");
  EXPECT_EQ(seen, (std::vector<std::string>{"100000", "n00000", "n99999=9"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{R"({"kind":"answer","id":5,"ok":true,"value":null})"}));
}

// A command that reads a float and a count as commands do, to see what reaches the readers.
CommandResult channel_test_numbers(Call& call) {
  QM_ASSIGN_OR_RETURN(auto ratio, call.required<double>("ratio"));
  QM_ASSIGN_OR_RETURN(auto limit, call.optional<std::uint32_t>("textLimit"));
  return ordered_json{{"ratio", ratio}, {"textLimit", limit.value_or(0)}};
}

constexpr std::array kChannelTestCommands = {sync_command<&channel_test_numbers>("query_clips", CommandFamily::Popup)};

// The channel in front of the dispatcher, as the program has it.
class ChannelDispatchTest : public ChannelTest {
 protected:
  ChannelDispatchTest() : table_(kChannelTestCommands) {
    channel_.set_invoke_handler([this](Invoke invoke) { return dispatch_command(std::move(invoke), table_, runtime_); });
  }

  std::string answer_to(std::string_view text) {
    sent_.clear();
    channel_.receive(kPopup, true, text);
    return sent_.size() == 1 ? sent_[0].message : "<" + std::to_string(sent_.size()) + " answers>";
  }

  CommandTable table_;
  RuntimeSource runtime_ = []() -> runtime::Runtime& { qm::panic("a synchronous command asked for the runtime"); };
};

// The arguments reach the readers as the page wrote them: a number no double holds is the
// argument's error, not a null the command misreads.
TEST_F(ChannelDispatchTest, ANumberBeyondADoubleIsTheArgumentsError) {
  const std::string bad = "invalid args `ratio` for command `query_clips`: ";
  const std::string bad_limit = "invalid args `textLimit` for command `query_clips`: ";
  struct Case {
    std::string args;
    Answer answer;
  } cases[] = {
      {R"({"ratio":1e400})", Answer::failure(bad + "invalid value: floating point `1e400`, expected f64")},
      {R"({"ratio":-1e400})", Answer::failure(bad + "invalid value: floating point `-1e400`, expected f64")},
      {R"({"ratio":0.5,"textLimit":1e400})",
       Answer::failure(bad_limit + "invalid type: floating point `1e400`, expected u32")},
      {R"({"ratio":1,"textLimit":18446744073709551616})",
       Answer::failure(bad_limit + "invalid value: integer `18446744073709551616`, expected u32")},
      // Numbers as written: 5.0 is a float, 1e2 a float written so.
      {R"({"ratio":1,"textLimit":5.0})", Answer::failure(bad_limit + "invalid type: floating point `5.0`, expected u32")},
      {R"({"ratio":1,"textLimit":1e2})", Answer::failure(bad_limit + "invalid type: floating point `1e2`, expected u32")},
      {R"({"ratio":2.5e-3,"textLimit":-0})", Answer::success(R"({"ratio":0.0025,"textLimit":0})")},
      {R"({"ratio":1e308,"textLimit":null})", Answer::success(R"({"ratio":1e+308,"textLimit":0})")},
  };
  for (const auto& c : cases) {
    const std::string text = R"({"kind":"invoke","id":3,"command":"query_clips","args":)" + c.args + "}";
    EXPECT_EQ(answer_to(text), answer_message(3, c.answer)) << c.args;
  }
}

// A 10 MB value or name in a call gives a short error that says how long it was.
TEST_F(ChannelDispatchTest, ErrorAnswersQuoteAShortPrefixOfALongValue) {
  const std::string huge(10 << 20, 'x');
  const std::string start(64, 'x');
  const std::string invoke = R"({"kind":"invoke","id":4,)";
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"a string argument", invoke + R"("command":"query_clips","args":{"ratio":1,"textLimit":")" + huge + R"("}})",
       "invalid args `textLimit` for command `query_clips`: invalid type: string \"" + start +
           "…\" (10485760 bytes), expected u32"},
      {"a number argument", invoke + R"("command":"query_clips","args":{"ratio":1,"textLimit":1)" + std::string(100, '0') + "}}",
       "invalid args `textLimit` for command `query_clips`: invalid value: integer `1" + std::string(63, '0') +
           "…` (101 bytes), expected u32"},
      {"a command name", invoke + R"("command":")" + huge + R"("})", "Command " + start + "… (10485760 bytes) not found"},
      {"a shell call", invoke + R"("command":"plugin:)" + huge + R"("})",
       "`plugin:" + huge.substr(0, 57) + "…` (10485767 bytes) is not allowed for the pages"},
      {"an event name", invoke + R"("command":"plugin:event|listen","args":{"event":" )" + huge + R"("}})",
       "invalid event name ` " + huge.substr(0, 63) + "…` (10485761 bytes): only letters, digits, `-`, `/`, `:` and `_` may be used"},
      {"a repeated name", invoke + R"("command":"query_clips","args":{")" + huge + R"(":1,")" + huge + R"(":2}})",
       "duplicate field `" + start + "…` (10485760 bytes) at line 1 column 20971583"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_to(c.text), answer_message(4, Answer::failure(c.error))) << c.what;
}

}  // namespace
}  // namespace qm::app
