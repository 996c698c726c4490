#include "app/shell_channel/page_channel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/configuration/external_links.h"
#include "app/shell/headless_shell.h"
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
    seen.push_back(invoke.window + " " + invoke.command + " " + invoke.payload.json_value()->dump());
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
