#include "app/bridge/bridge_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/log_capture.h"

namespace qm::app {
namespace {

namespace bp = browser_protocol;
namespace to_extension = bp::to_extension;
using std::chrono::seconds;

// What was queued for a connection, each as the extension would read it.
std::vector<std::string> drained(MessageQueue& queue) {
  queue.close();
  std::vector<std::string> out;
  while (auto message = queue.receive()) out.push_back(bp::serialize_message(*message).value_or("?"));
  return out;
}

class BridgeStateTest : public ::testing::Test {
 protected:
  std::shared_ptr<MessageQueue> connect(std::uint64_t id, std::string key, std::uint32_t pid) {
    auto queue = std::make_shared<MessageQueue>();
    ConnectionEntry entry;
    entry.browser_key = std::move(key);
    entry.browser_pid = pid;
    state_.insert_connection(id, entry, queue);
    return queue;
  }
  BridgeState state_;
};

TEST_F(BridgeStateTest, SwitchingOffSaysByeOnceAndSwitchingOnSaysNothing) {
  state_.set_enabled(true);
  auto a = connect(0, "chrome.exe", 10);
  auto b = connect(1, "msedge.exe", 11);
  EXPECT_TRUE(state_.set_enabled(false));
  EXPECT_FALSE(state_.set_enabled(false));
  EXPECT_TRUE(state_.set_enabled(true));
  const std::vector<std::string> bye = {R"({"type":"bye","reason":"disabled"})"};
  EXPECT_EQ(drained(*a), bye);
  EXPECT_EQ(drained(*b), bye);
}

TEST_F(BridgeStateTest, PrefsGoOncePerListAndANewConnectionGetsTheListItMissed) {
  auto a = connect(0, "chrome.exe", 10);
  state_.broadcast_prefs({"example.com"});
  state_.broadcast_prefs({"example.com"});
  auto b = connect(1, "chrome.exe", 12);
  state_.broadcast_prefs({"example.com"});  // what the sink does on b's Connected
  state_.broadcast_prefs({});
  EXPECT_EQ(drained(*a), (std::vector<std::string>{R"({"type":"prefs","excludedSites":["example.com"]})",
                                                   R"({"type":"prefs","excludedSites":[]})"}));
  EXPECT_EQ(drained(*b), (std::vector<std::string>{R"({"type":"prefs","excludedSites":["example.com"]})",
                                                   R"({"type":"prefs","excludedSites":[]})"}));
}

TEST_F(BridgeStateTest, MessagesReachTheirBrowserOrTheirProcessOnly) {
  auto chrome = connect(0, "chrome.exe", 10);
  auto chrome_too = connect(1, "chrome.exe", 10);
  auto edge = connect(2, "msedge.exe", 20);
  state_.send_to_browser("chrome.exe", to_extension::OpenWelcome{});
  state_.ask_access_for_pick(10);  // no connection of 10 is active: nothing
  state_.update_connection(1, [](ConnectionEntry& e) { e.active = true; });
  state_.ask_access_for_pick(10);
  state_.update_connection(2, [](ConnectionEntry& e) {
    e.window_focused = true;
    e.tab = bp::TabState{true, "example.com", false};
  });
  state_.ask_access_for_tab(20);  // permitted: nothing
  state_.update_connection(2, [](ConnectionEntry& e) { e.tab = bp::TabState{false, "example.com", true}; });
  state_.ask_access_for_tab(20);  // incognito: nothing
  state_.update_connection(2, [](ConnectionEntry& e) { e.tab = bp::TabState{false, "example.com", false}; });
  state_.ask_access_for_tab(20);
  EXPECT_EQ(drained(*chrome), (std::vector<std::string>{R"({"type":"openWelcome"})"}));
  EXPECT_EQ(drained(*chrome_too),
            (std::vector<std::string>{R"({"type":"openWelcome"})", R"({"type":"askAccess"})"}));
  EXPECT_EQ(drained(*edge), (std::vector<std::string>{R"({"type":"askAccess"})"}));
}

TEST_F(BridgeStateTest, AFieldSearchQuietsTheSuggestionsOfThePageFieldItRunsInUntilItEnds) {
  auto no_field = connect(0, "chrome.exe", 10);
  auto chrome = connect(1, "chrome.exe", 10);
  auto edge = connect(2, "msedge.exe", 20);
  auto with_field = [&](std::uint64_t id, std::uint32_t ref) {
    state_.update_connection(id, [ref](ConnectionEntry& e) {
      e.field = bp::PageField{};
      e.field->ref = ref;
    });
  };
  with_field(1, 7);
  with_field(2, 9);
  EXPECT_FALSE(state_.note_search_in_browser(30)) << "no connection of that process";
  EXPECT_TRUE(state_.note_search_in_browser(10));
  EXPECT_TRUE(state_.note_search_in_browser(20)) << "a search in another browser ends the first";
  EXPECT_FALSE(state_.note_search_in_browser(std::nullopt));
  EXPECT_FALSE(state_.note_search_in_browser(std::nullopt)) << "nothing more to end";
  // The connection told of a search went away: its end is not told, and nothing else is.
  EXPECT_TRUE(state_.note_search_in_browser(10));
  state_.remove_connection(1);
  EXPECT_FALSE(state_.note_search_in_browser(std::nullopt));
  EXPECT_TRUE(drained(*no_field).empty());
  EXPECT_EQ(drained(*chrome), (std::vector<std::string>{R"({"type":"quietSuggestions","field":7,"quiet":true})",
                                                        R"({"type":"quietSuggestions","field":7,"quiet":false})",
                                                        R"({"type":"quietSuggestions","field":7,"quiet":true})"}));
  EXPECT_EQ(drained(*edge), (std::vector<std::string>{R"({"type":"quietSuggestions","field":9,"quiet":true})",
                                                      R"({"type":"quietSuggestions","field":9,"quiet":false})"}));
}

TEST_F(BridgeStateTest, AnAnswerCountsOnlyFromItsOwnConnectionAndAnEndedConnectionClosesItsRequests) {
  auto reply = std::make_shared<ReplyChannel<InsertAnswer>>();
  const auto deadline = std::chrono::steady_clock::now() + seconds(5);
  state_.expect_answer(state_.inserts, 7, reply, deadline, /*connection=*/3);
  EXPECT_FALSE(state_.inserts.answer(7, /*connection=*/4, InsertAnswer::kInserted));
  EXPECT_EQ(state_.inserts.size(), 1u) << "another connection's answer leaves the request";
  EXPECT_TRUE(state_.inserts.answer(7, 3, InsertAnswer::kSensitive));
  auto answered = reply->wait_for(std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<InsertAnswer>(answered));
  EXPECT_EQ(std::get<InsertAnswer>(answered), InsertAnswer::kSensitive);

  // A requester waiting while its connection ends sees its channel close, not a time-out.
  auto waiting = std::make_shared<ReplyChannel<FaviconAnswer>>();
  state_.expect_answer(state_.favicons, 8, waiting, deadline, 3);
  std::jthread ends([&] { state_.favicons.drop_connection(3); });
  auto outcome = waiting->wait_for(std::chrono::seconds(30));
  EXPECT_TRUE(std::holds_alternative<ReplyChannel<FaviconAnswer>::Closed>(outcome));
  EXPECT_EQ(state_.favicons.size(), 0u);
}

TEST_F(BridgeStateTest, TheSinkIsCalledWithoutTheRegistryAndMayReadIt) {
  std::vector<std::size_t> seen;
  state_.emit_bridge_event(bridge_event::Disconnected{"chrome.exe"});  // no sink: dropped
  state_.set_sink([&](const BridgeEvent&) { seen.push_back(state_.connection_snapshot().size()); });
  auto queue = connect(0, "chrome.exe", 10);
  state_.emit_bridge_event(bridge_event::Connected{"chrome.exe", "1.0", 10});
  EXPECT_EQ(seen, std::vector<std::size_t>{1});
}

TEST(ConnectThrottle, TheThirteenthConnectionInTheWindowSaysSoOnceAndTheWindowRunsFromItsStart) {
  BridgeState state;
  testing::LogCapture log;
  const auto start = std::chrono::steady_clock::time_point{} + seconds(1000);
  const std::string storm =
      "browser extension: browsers connect again and again; the next ones are not told one by one for a while";
  for (std::uint64_t id = 0; id < 12; ++id) EXPECT_TRUE(state.count_connection(id, start + seconds(id), "1.2.3", 1));
  EXPECT_TRUE(log.has(spdlog::level::info, "browser extension: connection 11: a browser connected (extension 1.2.3, protocol 1)"));
  EXPECT_FALSE(state.count_connection(12, start + seconds(100), "1.2.3", 1));
  EXPECT_FALSE(state.count_connection(13, start + seconds(599), "1.2.3", 1));
  std::size_t storms = 0;
  for (const auto& line : log.lines()) storms += line.message == storm;
  EXPECT_EQ(storms, 1u);
  EXPECT_FALSE(log.contains("connection 13:"));

  // 600 s after the window began (not after the last connection), one is told again.
  EXPECT_TRUE(state.count_connection(14, start + seconds(600), "<script>", 1));
  EXPECT_TRUE(log.has(spdlog::level::info, "browser extension: connection 14: a browser connected (extension unknown, protocol 1)"));
}

}  // namespace
}  // namespace qm::app
