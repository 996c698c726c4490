#include "app/bridge/browser_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "app/bridge/bridge_state.h"
#include "browser_protocol/messages.h"
#include "browser_protocol/testing/socket_stream.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

namespace bp = browser_protocol;

using bp::testing::SocketStream;

// Bytes the test sends as they are, not as a frame.
void send_raw(SocketStream& stream, std::string_view bytes) {
  const auto sent = stream.write_some(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(sent.has_value());
  ASSERT_EQ(*sent, bytes.size());
}

std::string host_hello(std::string origin = "chrome-extension://bbmjaallngaglfedipjbmckdebfahggc/") {
  return bp::write_host_hello({std::move(origin), 4242, "1.0.0"});
}
std::string hello(int protocol, int min_protocol) {
  return fmt::format(R"({{"type":"hello","protocol":{},"minProtocol":{},"extensionVersion":"2.1","capabilities":[]}})",
                     protocol, min_protocol);
}
constexpr const char* kWelcome = R"({"type":"welcome","protocol":1,"appVersion":"9.9.9","capabilities":[]})";

// The handler on its own thread over a socket pair; the test plays the host program.
class Connection : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    program_ = std::make_unique<SocketStream>(fds[0]);
    host_ = std::make_unique<SocketStream>(fds[1]);
    parts_.browser_key_for_pid = [](std::uint32_t pid) { return pid == 4242 ? std::string("chrome.exe") : std::string(); };
    state_.set_sink([this](const BridgeEvent& event) {
      {
        std::lock_guard lock(events_mutex_);
        events_.push_back(event.index());
      }
      event_seen_.notify_all();
    });
  }
  void start() {
    runner_ = std::jthread([this] {
      ConnectionPipe pipe{*program_, *program_, [this] { program_->shut(); }};
      run_browser_connection(pipe, "9.9.9", state_, parts_);
    });
  }
  void say(const std::string& body) { ASSERT_TRUE(bp::write_frame(*host_, body, bp::kIncomingFrameLimit)); }
  std::optional<std::string> heard() {
    auto frame = bp::read_frame(*host_, bp::kOutgoingFrameLimit);
    return frame ? *frame : std::nullopt;
  }
  std::string end_line() {
    runner_.join();
    for (const auto& line : log_.lines())
      if (line.message.starts_with("browser extension: a ")) return line.message;
    return "";
  }
  std::vector<std::size_t> events() {
    std::lock_guard lock(events_mutex_);
    return events_;
  }
  void open() {
    state_.set_enabled(true);
    start();
    say(host_hello());
    say(hello(1, 1));
    ASSERT_EQ(heard(), kWelcome);
    // The welcome goes out before the connection is registered: wait for its Connected.
    std::unique_lock lock(events_mutex_);
    event_seen_.wait(lock, [&] { return !events_.empty(); });
  }

  testing::LogCapture log_;
  BridgeState state_;
  ConnectionParts parts_;
  std::unique_ptr<SocketStream> program_, host_;
  std::mutex events_mutex_;
  std::vector<std::size_t> events_;
  std::condition_variable event_seen_;
  std::jthread runner_;
};

TEST_F(Connection, TheOpeningEndsAsItsTableSays) {
  struct Case {
    const char* what;
    bool enabled;
    std::vector<std::string> frames;
    std::vector<std::string> replies;
    std::string end;
  };
  const std::string ended = "browser extension: a connection ended: ";
  const Case cases[] = {
      {"nothing sent", true, {}, {}, ended + "the host did not introduce itself"},
      {"an origin of 129 bytes", true, {host_hello("chrome-extension://" + std::string(110, 'a'))}, {},
       ended + "the host did not introduce itself"},
      {"another origin", true, {host_hello("chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/")}, {},
       ended + "the host was started for an extension that is not Quillmere's"},
      {"minProtocol 2", true, {host_hello(), hello(2, 2)}, {R"({"type":"bye","reason":"unsupportedProtocol"})"},
       ended + "no protocol version in common"},
      {"protocol 0", true, {host_hello(), hello(0, 0)}, {R"({"type":"bye","reason":"unsupportedProtocol"})"},
       ended + "no protocol version in common"},
      {"switched off", false, {host_hello(), hello(1, 1)}, {R"({"type":"bye","reason":"disabled"})"},
       "browser extension: a browser disconnected"},
      {"welcomed, then closed", true, {host_hello(), hello(1, 0)}, {kWelcome}, "browser extension: a browser disconnected"},
      {"a second hello", true, {host_hello(), hello(1, 1), hello(1, 1)}, {kWelcome},
       ended + "a message was refused"},
      {"no hello", true, {host_hello(), R"({"type":"focus","focused":true})"}, {},
       ended + "the extension did not say hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    testing::LogCapture log;
    state_.set_enabled(c.enabled);
    start();
    for (const auto& frame : c.frames) say(frame);
    for (const auto& reply : c.replies) EXPECT_EQ(heard(), reply);
    host_->shut();
    runner_.join();
    std::string end;
    for (const auto& line : log.lines())
      if (line.message.starts_with("browser extension: a ")) end = line.message;
    EXPECT_EQ(end, c.end);
    EXPECT_TRUE(state_.connection_snapshot().empty());
  }
}

TEST_F(Connection, SwitchingOffSaysByeOnceAndEndsTheConnection) {
  open();
  state_.broadcast_prefs({"example.com"});
  EXPECT_EQ(heard(), R"({"type":"prefs","excludedSites":["example.com"]})");
  ASSERT_EQ(state_.connection_snapshot().size(), 1u);
  EXPECT_EQ(state_.connection_snapshot()[0].second.browser_key, "chrome.exe");
  state_.set_enabled(false);
  state_.set_enabled(false);
  EXPECT_EQ(heard(), R"({"type":"bye","reason":"disabled"})");
  EXPECT_EQ(heard(), std::nullopt) << "one bye, then the end";
  EXPECT_EQ(end_line(), "browser extension: a browser disconnected");
  EXPECT_TRUE(state_.connection_snapshot().empty());
  EXPECT_EQ(events(), (std::vector<std::size_t>{BridgeEvent(bridge_event::Connected{}).index(),
                                                BridgeEvent(bridge_event::Disconnected{}).index(),
                                                BridgeEvent(bridge_event::WindowChanged{}).index()}));
}

TEST_F(Connection, AFrameHalfReadLivesOnWhileAQueuedMessageIsWritten) {
  open();
  const std::string body = R"({"type":"openInApp","domain":"example.com"})";
  std::string frame(4, '\0');
  const auto size = static_cast<std::uint32_t>(body.size());
  std::memcpy(frame.data(), &size, 4);
  frame += body;
  send_raw(*host_, std::string_view(frame).substr(0, 10));
  state_.send_to_browser("chrome.exe", bp::to_extension::OpenWelcome{});
  EXPECT_EQ(heard(), R"({"type":"openWelcome"})");
  send_raw(*host_, std::string_view(frame).substr(10));
  say(R"({"type":"focus","focused":true})");  // handled after the frame before it
  host_->shut();
  EXPECT_EQ(end_line(), "browser extension: a browser disconnected");
  const auto seen = events();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[1], BridgeEvent(bridge_event::OpenInApp{}).index());
  EXPECT_EQ(seen[2], BridgeEvent(bridge_event::WindowChanged{}).index());
}

TEST_F(Connection, ARequesterSeesItsChannelCloseWithItsConnectionAndOnlyItsOwnAnswersCount) {
  open();
  const std::uint64_t id = state_.connection_snapshot().at(0).first;
  auto mine = std::make_shared<ReplyChannel<InsertAnswer>>();
  auto other = std::make_shared<ReplyChannel<InsertAnswer>>();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  state_.expect_answer(state_.inserts, 1, mine, deadline, id);
  state_.expect_answer(state_.inserts, 2, other, deadline, id + 100);
  say(R"({"type":"insertResult","id":2,"inserted":true,"sensitive":false})");
  say(R"({"type":"insertResult","id":1,"inserted":false,"sensitive":true})");
  auto answered = mine->wait_for(std::chrono::seconds(30));
  ASSERT_TRUE(std::holds_alternative<InsertAnswer>(answered));
  EXPECT_EQ(std::get<InsertAnswer>(answered), InsertAnswer::kSensitive);

  auto waiting = std::make_shared<ReplyChannel<InsertAnswer>>();
  state_.expect_answer(state_.inserts, 3, waiting, deadline, id);
  host_->shut();
  EXPECT_TRUE(std::holds_alternative<ReplyChannel<InsertAnswer>::Closed>(waiting->wait_for(std::chrono::seconds(30))));
  EXPECT_EQ(end_line(), "browser extension: a browser disconnected");
  EXPECT_EQ(state_.inserts.size(), 1u) << "another connection's request stays";
}

TEST_F(Connection, AnOversizedFrameOrOneAfterTheEndEndsOnlyThatConnection) {
  open();
  std::string header(4, '\0');
  const std::uint32_t size = 0xFFFFFFFF;
  std::memcpy(header.data(), &size, 4);
  send_raw(*host_, header);
  EXPECT_EQ(end_line(), "browser extension: a connection ended: the connection broke");
  EXPECT_TRUE(state_.connection_snapshot().empty());
}

TEST_F(Connection, MegabyteFramesAreReadWholeAndOnlyARefusedOneEndsItsConnection) {
  const std::string megabyte(1'000'000, 'x');
  const std::string ended = "browser extension: a connection ended: ";
  const struct {
    const char* what;
    std::string body;
    std::string end;
  } cases[] = {
      {"a kind of message this program does not know", R"({"type":"laterKind","pad":")" + megabyte + R"("})",
       "browser extension: a browser disconnected"},
      {"a field label of a megabyte",
       R"({"type":"fieldFocus","field":{"ref":7,"control":"edit","empty":true,"rect":{"x":1,"y":2,"width":3,"height":4,"scale":1},"label":")" +
           megabyte + R"("}})",
       ended + "a message was refused"},
      {"a megabyte that is no message", megabyte, ended + "a message was refused"},
  };
  const std::size_t window_changed = BridgeEvent(bridge_event::WindowChanged{}).index();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    testing::LogCapture log;
    const bool kept = c.end == "browser extension: a browser disconnected";
    {
      std::lock_guard lock(events_mutex_);
      events_.clear();
    }
    open();
    say(c.body);
    // A report after it is still handled while the connection lives.
    if (kept) say(R"({"type":"focus","focused":true})");
    host_->shut();
    runner_.join();
    std::string end;
    for (const auto& line : log.lines())
      if (line.message.starts_with("browser extension: a ")) end = line.message;
    EXPECT_EQ(end, c.end);
    const auto seen = events();
    // Kept: the focus, then the end's; refused: only the end's.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), window_changed), kept ? 2 : 1);
    EXPECT_TRUE(state_.connection_snapshot().empty());
  }
}

TEST(BrowserKey, IsTheProgramsFileNameInLowerCaseWithExe) {
  EXPECT_EQ(browser_key_of_path("C:\\Program Files\\Google\\Chrome\\Application\\Chrome.EXE"), "chrome.exe");
  EXPECT_EQ(browser_key_of_path("/usr/lib/chromium/chromium"), "chromium.exe");
  EXPECT_EQ(browser_key_of_path(""), "");
}

}  // namespace
}  // namespace qm::app
