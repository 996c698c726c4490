#include "sync_lan/node/node_dial.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/task.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/node_session.h"
#include "sync_lan/node/testing/node_fixture.h"
#include "sync_lan/stream_frame.h"
#include "sync_protocol/noise/session_handshake.h"
#include "testing/log_capture.h"

namespace qm::sync_lan {
namespace {

using Kind = NodeError::Kind;
using namespace std::chrono_literals;
using testing::app_close;
using testing::text_clip;

constexpr const char* kLogged = "a paired device could not be reached: ";

// Every key belongs to the desk: the answering device's side of the handshake.
struct DeskOnly final : sync_protocol::PairedDevices {
  std::optional<std::string> device_for_key(const sync_protocol::StaticKey&) const override { return "desk-id"; }
};

// How a scripted device answers the desk's first frame.
enum class Reply { Protocol5, RefuseVersion, Noise };

// Answers one dial as `how` says and records how the connection ended.
runtime::Task<void> answer_dial(std::shared_ptr<Endpoint> endpoint, testing::Device device, Reply how,
                                std::shared_ptr<std::optional<CloseReason>> ended) {
  auto incoming = co_await endpoint->accept();
  if (!incoming) co_return;
  auto accepted = co_await incoming->accept();
  if (!accepted) co_return;
  auto connection = *accepted;
  auto stream = co_await connection->accept_bi();
  if (!stream) co_return;
  auto first = co_await read_stream_frame(*connection, *stream->recv);
  if (!first || !*first) co_return;
  switch (how) {
    case Reply::Protocol5: {
      const DeskOnly keys;
      auto answered = sync_protocol::accept_session(device.private_key, ByteView(**first).subspan(1),
                                                    device.hello(5, 0), keys, "desk-id");
      if (!answered) co_return;
      auto written = co_await write_stream_frame(*connection, *stream->send, answered->reply);
      (void)written;
      break;
    }
    case Reply::RefuseVersion:
      (void)connection->close(kCloseVersion.code, kCloseVersion.reason);
      break;
    case Reply::Noise: {
      const Bytes noise(kMaxFramePayload, 0xA5);
      auto written = co_await write_stream_frame(*connection, *stream->send, noise);
      (void)written;
      break;
    }
  }
  *ended = co_await connection->closed();
}

// The transport as it would be if the device at an address were another endpoint than the one
// dialed (every connection it makes names `claimed` as the other side), or if a connection also
// ran over a relay.
class MisnamedConnection final : public Connection {
 public:
  MisnamedConnection(std::shared_ptr<Connection> inner, EndpointId claimed, bool relayed)
      : inner_(std::move(inner)), claimed_(claimed), relayed_(relayed) {}
  EndpointId remote_endpoint_id() const override { return claimed_; }
  std::string alpn() const override { return inner_->alpn(); }
  std::optional<SocketAddress> remote_address() const override { return inner_->remote_address(); }
  runtime::Task<std::expected<BiStream, CloseReason>> open_bi() override { return inner_->open_bi(); }
  runtime::Task<std::expected<BiStream, CloseReason>> accept_bi() override { return inner_->accept_bi(); }
  std::expected<void, CloseReason> close(std::uint64_t code, std::string_view reason) override {
    return inner_->close(code, reason);
  }
  std::optional<CloseReason> close_reason() const override { return inner_->close_reason(); }
  runtime::Task<CloseReason> closed() override { return inner_->closed(); }
  std::vector<TransportPath> paths() const override {
    auto paths = inner_->paths();
    if (relayed_) paths.push_back({TransportPath::Kind::Relay, {}, testing::kRelay});
    return paths;
  }
  std::unique_ptr<PathWatch> watch_paths() override { return inner_->watch_paths(); }

 private:
  std::shared_ptr<Connection> inner_;
  EndpointId claimed_;
  bool relayed_;
};

class MisnamingEndpoint final : public Endpoint {
 public:
  MisnamingEndpoint(std::shared_ptr<Endpoint> inner, EndpointId claimed, bool relayed = false)
      : inner_(std::move(inner)), claimed_(claimed), relayed_(relayed) {}
  EndpointId id() const override { return inner_->id(); }
  runtime::Task<std::unique_ptr<Incoming>> accept() override { return inner_->accept(); }
  runtime::Task<std::expected<std::shared_ptr<Connection>, ConnectError>> connect(DialAddress address,
                                                                                  std::string alpn) override {
    auto connected = co_await inner_->connect(std::move(address), std::move(alpn));
    if (!connected) co_return std::unexpected(std::move(connected.error()));
    last = std::move(*connected);
    co_return std::make_shared<MisnamedConnection>(last, claimed_, relayed_);
  }
  std::vector<SocketAddress> sockets() const override { return inner_->sockets(); }
  std::optional<std::string> relay_url() const override { return inner_->relay_url(); }
  void add_relay(std::string url) override { inner_->add_relay(std::move(url)); }
  void remove_relay(std::string_view url) override { inner_->remove_relay(url); }
  runtime::Task<void> close() override { return inner_->close(); }
  bool is_closed() const override { return inner_->is_closed(); }

  std::shared_ptr<Connection> last;

 private:
  std::shared_ptr<Endpoint> inner_;
  EndpointId claimed_;
  bool relayed_;
};

class NodeDials : public testing::NodeFixture {
 public:
  void SetUp() override {
    NodeFixture::SetUp();
    other = make_node("other-id", kOtherIp, 3, 0x42, testing::kRelay);
    desk.paired->add({"other-id", other.node->public_key, node_endpoint_id(*other.node), testing::kRelay});
    other.paired->add({"desk-id", desk.node->public_key, node_endpoint_id(*desk.node), testing::kRelay});
  }

  std::vector<SocketAddress> direct_of(const testing::TestNode& node) const { return node.node->endpoint->sockets(); }
  DialRequest request(testing::TestNode& from, std::string device_id, std::vector<SocketAddress> direct) {
    return {std::move(device_id), std::move(direct), from.node};
  }
  DialResult dial(testing::TestNode& from, const std::string& device_id, std::vector<SocketAddress> direct) {
    auto result = finish(dial_device(request(from, device_id, std::move(direct))));
    rt.advance(100ms);
    return result;
  }
  void go_lan_only(testing::TestNode& node) {
    std::lock_guard lock(node.node->relay_lock);
    node.node->relay.reset();
  }

  static constexpr const char* kOtherIp = "192.168.1.11";
};

TEST_F(NodeDials, APairedComputerDialedOpensOneSessionOnBothSidesThatCarriesMessages) {
  EXPECT_EQ(dial(desk, "other-id", direct_of(other)), (DialResult{"other-id", false}));
  EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{"other-id"});
  EXPECT_EQ(connected_device_ids(*other.node), std::vector<std::string>{"desk-id"});
  EXPECT_EQ(desk.take_events(), (std::vector<NodeEvent>{SessionOpened{"other-id", std::string(testing::kRelay), {}}}));
  EXPECT_EQ(other.take_events(), (std::vector<NodeEvent>{SessionOpened{"desk-id", std::string(testing::kRelay), {}}}));
  {
    std::lock_guard lock(desk.node->session_lock);
    EXPECT_EQ(desk.node->sessions.at("other-id").initiator_id, "desk-id");
    EXPECT_EQ(desk.node->sessions.at("other-id").version, 10);
  }
  ASSERT_TRUE(finish(exchange_with_timeout(desk.node, "other-id", text_clip("to the other"))));
  ASSERT_TRUE(finish(exchange_with_timeout(other.node, "desk-id", text_clip("back to the desk"))));
  rt.advance(100ms);
  EXPECT_EQ(other.take_events(), (std::vector<NodeEvent>{MessageReceived{"desk-id", text_clip("to the other")}}));
  EXPECT_EQ(desk.take_events(), (std::vector<NodeEvent>{MessageReceived{"other-id", text_clip("back to the desk")}}));
}

TEST_F(NodeDials, AttemptsThatCannotStartDialNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<SocketAddress> direct;
    DialResult result;
    const char* logged;
  };
  const auto store = [this](std::string endpoint, std::optional<std::string> relay = std::nullopt) {
    return [this, endpoint, relay] {
      desk.paired->remove("other-id");
      desk.paired->add({"other-id", other.node->public_key, endpoint, relay});
    };
  };
  const SocketAddress public_address{"203.0.113.7", 4000};
  const Case cases[] = {
      {"unpaired since the decision", [this] { desk.paired->remove("other-id"); }, direct_of(other),
       {"other-id", true}, "the device is not paired"},
      {"no stored endpoint id", store(""), direct_of(other), {"other-id", true}, "the device is not paired"},
      {"a stored endpoint id that does not read", store("not an endpoint id"), direct_of(other),
       {"other-id", false}, "the device could not be reached: the device has no valid endpoint id"},
      {"our own endpoint id", store(node_endpoint_id(*desk.node)), direct_of(desk), {"other-id", false},
       "the device could not be reached: the endpoint id is this computer's own"},
      {"LAN-only with only a public address", [this] { go_lan_only(desk); }, {public_address}, {"other-id", false},
       "only possible in the local network"},
      {"LAN-only with a stored relay and no address", [this] { go_lan_only(desk); }, {}, {"other-id", false},
       "only possible in the local network"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    qm::testing::LogCapture log;
    const auto before = net.trace().size();
    EXPECT_EQ(dial(desk, "other-id", c.direct), c.result);
    EXPECT_EQ(net.trace().size(), before) << "nothing went over the network";
    EXPECT_TRUE(log.contains(std::string(kLogged) + c.logged));
    EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{});
    store(node_endpoint_id(*other.node), testing::kRelay)();
    std::lock_guard lock(desk.node->relay_lock);
    desk.node->relay = testing::kRelay;
  }
}

TEST_F(NodeDials, TheOtherDevicesRefusalArrivesInItsOwnWords) {
  qm::testing::LogCapture log;
  other.paired->remove("desk-id");
  EXPECT_EQ(dial(desk, "other-id", direct_of(other)), (DialResult{"other-id", true, true}));
  EXPECT_TRUE(log.contains("a paired device could not be reached: the device is not paired"));

  net.refuse_connections(kOtherIp, true);
  other.paired->add({"desk-id", desk.node->public_key, node_endpoint_id(*desk.node), testing::kRelay});
  EXPECT_EQ(dial(desk, "other-id", direct_of(other)), (DialResult{"other-id", false}));
  EXPECT_TRUE(log.contains("a paired device could not be reached: the other device is busy"));
  EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{});
}

TEST_F(NodeDials, ARefusalOfTheDesksOwnCheckIsNotTheOtherDevicesWord) {
  // The other computer's key is stored first for another device: the session's check finds it
  // there, though the other computer answered the handshake.
  desk.paired->remove("other-id");
  desk.paired->add({"ghost-id", other.node->public_key, "", std::nullopt});
  desk.paired->add({"other-id", other.node->public_key, node_endpoint_id(*other.node), testing::kRelay});
  qm::testing::LogCapture log;
  EXPECT_EQ(dial(desk, "other-id", direct_of(other)), (DialResult{"other-id", true, false}));
  EXPECT_TRUE(log.contains("a paired device could not be reached: the device is not paired"));
  EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{});
}

TEST_F(NodeDials, AnAnswerTheDeskCannotTakeClosesTheConnectionByItsCause) {
  struct Case {
    const char* name;
    Reply how;
    std::optional<CloseReason> closed;  // as the answering device saw it
    const char* logged;
  };
  const Case cases[] = {
      {"the device runs protocol 5", Reply::Protocol5, app_close(2, "version"),
       "the devices share no protocol version"},
      {"the device refuses our version", Reply::RefuseVersion, std::nullopt,
       "the devices share no protocol version"},
      {"65535 bytes of noise", Reply::Noise, app_close(5, "failed"), kLogged},
  };
  std::uint8_t seed = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qm::testing::LogCapture log;
    auto device = phone("phone-id", "192.168.1.30", seed++);
    desk.paired->remove("phone-id");
    pair(desk, device);
    auto ended = std::make_shared<std::optional<CloseReason>>();
    runtime::spawn(rt, answer_dial(device.peer.endpoint, device, c.how, ended));
    EXPECT_EQ(dial(desk, "phone-id", device.peer.endpoint->sockets()), (DialResult{"phone-id", false}));
    rt.advance(1s);
    if (c.closed) {
      EXPECT_EQ(*ended, c.closed);
    }
    EXPECT_TRUE(log.contains(std::string(kLogged))) << c.logged;
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{});
  }
}

TEST_F(NodeDials, AnAnswerFromAnotherEndpointIsClosedWithEndpoint) {
  qm::testing::LogCapture log;
  auto misnaming =
      std::make_shared<MisnamingEndpoint>(desk.node->endpoint, endpoint_id_of_secret(testing::secret_of(99)));
  desk.node->endpoint = misnaming;
  EXPECT_EQ(dial(desk, "other-id", direct_of(other)), (DialResult{"other-id", false}));
  ASSERT_TRUE(misnaming->last);
  ASSERT_TRUE(misnaming->last->close_reason());
  EXPECT_EQ(misnaming->last->close_reason()->code, 4u);
  EXPECT_EQ(misnaming->last->close_reason()->reason, "endpoint");
  EXPECT_TRUE(log.contains("a paired device could not be reached: the device's endpoint id does not match"));
  EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{});
}

TEST_F(NodeDials, ALanOnlyDialWhoseConnectionAlsoRunsOverARelayIsClosedWithLanOnly) {
  qm::testing::LogCapture log;
  go_lan_only(desk);
  auto relayed = std::make_shared<MisnamingEndpoint>(desk.node->endpoint, other.node->endpoint->id(), true);
  desk.node->endpoint = relayed;
  EXPECT_EQ(dial(desk, "other-id", direct_of(other)), (DialResult{"other-id", false}));
  ASSERT_TRUE(relayed->last);
  ASSERT_TRUE(relayed->last->close_reason());
  EXPECT_EQ(relayed->last->close_reason()->code, 3u);
  EXPECT_EQ(relayed->last->close_reason()->reason, "lan only");
  EXPECT_TRUE(log.contains("a paired device could not be reached: only possible in the local network"));
}

TEST_F(NodeDials, AConnectGetsFifteenSeconds) {
  struct Case {
    std::chrono::milliseconds latency;  // one way: a connect takes two
    bool connects;
  };
  // 14 s connects; at 15 s the limit, set first, ends the dial before the answer lands.
  for (const auto& c : {Case{7000ms, true}, Case{7500ms, false}}) {
    SCOPED_TRACE(c.latency.count());
    net.set_conditions(kDeskIp, kOtherIp, {.latency = c.latency});
    auto connecting =
        start(connect_device(desk.node, direct_of(other), node_endpoint_id(*other.node), std::nullopt, false));
    rt.advance(2 * c.latency - 1ms);
    EXPECT_FALSE(*connecting);
    rt.advance(1ms);
    ASSERT_TRUE(*connecting);
    if (c.connects) {
      ASSERT_TRUE(**connecting);
      (void)(***connecting)->close(0, "");
    } else {
      EXPECT_EQ(**connecting, std::unexpected(NodeError::of(Kind::TimedOut)));
    }
    rt.advance(20s);
  }
}

TEST_F(NodeDials, LocalOnlyKeepsTheDialInTheLocalNetwork) {
  const auto before = net.trace().size();
  EXPECT_EQ(finish(connect_device(desk.node, {}, node_endpoint_id(*other.node), testing::kRelay, true)),
            std::unexpected(NodeError::of(Kind::LanOnly)));
  EXPECT_EQ(net.trace().size(), before);
}

TEST_F(NodeDials, AStoredRelayTheNodeDoesNotAcceptIsPassedOverForItsOwn) {
  net.set_conditions(kDeskIp, kOtherIp, {.direct = false});
  // Relays nobody configured, one of them this computer's own address.
  for (const char* stored : {"https://elsewhere.example/", "https://192.168.1.10/"}) {
    SCOPED_TRACE(stored);
    drop_device_connection(*desk.node, "other-id");
    drop_device_connection(*other.node, "desk-id");
    desk.paired->remove("other-id");
    desk.paired->add({"other-id", other.node->public_key, node_endpoint_id(*other.node), stored});
    // With no direct path, only the node's own relay reaches the device.
    EXPECT_EQ(dial(desk, "other-id", direct_of(other)), (DialResult{"other-id", false}));
    EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{"other-id"});
  }
}

TEST_F(NodeDials, BadAddressesAreSkippedAndTheRestDialed) {
  std::vector<SocketAddress> direct;
  for (int i = 0; i < 1000; ++i) direct.push_back({"192.168.7." + std::to_string(i % 250), 0});
  for (const auto& socket : direct_of(other)) direct.push_back(socket);
  EXPECT_EQ(dial(desk, "other-id", direct), (DialResult{"other-id", false}));
  EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{"other-id"});
}

TEST_F(NodeDials, TwoComputersDialingEachOtherAtOnceKeepTheSmallerIdsSession) {
  qm::testing::LogCapture log;
  auto by_desk = start(dial_device(request(desk, "other-id", direct_of(other))));
  auto by_other = start(dial_device(request(other, "desk-id", direct_of(desk))));
  for (int i = 0; i < 50 && !(*by_desk && *by_other); ++i) rt.advance(100ms);
  ASSERT_TRUE(*by_desk && *by_other);
  EXPECT_EQ(**by_desk, (DialResult{"other-id", false}));
  EXPECT_EQ(**by_other, (DialResult{"desk-id", false}));
  EXPECT_FALSE(log.contains(kLogged));
  rt.advance(1s);
  std::lock_guard a(desk.node->session_lock);
  std::lock_guard b(other.node->session_lock);
  ASSERT_TRUE(desk.node->sessions.contains("other-id"));
  ASSERT_TRUE(other.node->sessions.contains("desk-id"));
  EXPECT_EQ(desk.node->sessions.at("other-id").initiator_id, "desk-id");
  EXPECT_EQ(other.node->sessions.at("desk-id").initiator_id, "desk-id");
  EXPECT_FALSE(desk.node->sessions.at("other-id").connection->close_reason());
}

TEST_F(NodeDials, ADialInProgressDoesNotKeepAReleasedNode) {
  net.set_conditions(kDeskIp, kOtherIp, {.latency = 3s});
  auto dialing = start(dial_device(request(desk, "other-id", direct_of(other))));
  rt.advance(1s);
  std::weak_ptr<SyncNode> weak = desk.node;
  desk.owner = {};
  desk.node.reset();
  rt.advance(20s);
  EXPECT_TRUE(weak.expired()) << "the dial still holds the node";
  ASSERT_TRUE(*dialing);
  EXPECT_EQ(**dialing, (DialResult{"other-id", false}));
}

TEST_F(NodeDials, SendsWaitForRoomAtMostThirtySeconds) {
  EXPECT_EQ(finish(exchange_with_timeout(desk.node, "nobody", text_clip("x"))),
            std::unexpected(NodeError::of(Kind::NotConnected)));

  // A phone that opens a session and then reads nothing.
  net.set_stream_window(4096);
  auto device = phone();
  pair(desk, device);
  auto dialed = finish(testing::dial_session(*device.peer.endpoint, address_of(desk), device.private_key,
                                             desk.node->public_key, device.hello()));
  ASSERT_TRUE(dialed);
  rt.advance(100ms);
  const auto clip = text_clip(std::string(8192, 'z'));
  // The first is taken by the writer, which stalls on it; 64 more fill the queue.
  for (std::size_t i = 0; i <= kSessionQueueCapacity; ++i) {
    auto sent = start(exchange_with_timeout(desk.node, "phone-id", clip));
    ASSERT_TRUE(*sent) << i;
    ASSERT_TRUE(**sent) << i;
  }
  auto waiting = start(exchange_with_timeout(desk.node, "phone-id", clip));
  rt.advance(29s);
  EXPECT_FALSE(*waiting);
  rt.advance(1s);
  ASSERT_TRUE(*waiting);
  EXPECT_EQ(**waiting, std::unexpected(NodeError::of(Kind::TimedOut)));
  rt.advance(100ms);
  EXPECT_EQ(dialed->connection->close_reason(), app_close(0, "not reading"));
  EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{});
  EXPECT_EQ(finish(exchange_with_timeout(desk.node, "phone-id", clip)),
            std::unexpected(NodeError::of(Kind::NotConnected)));
}

}  // namespace
}  // namespace qm::sync_lan
