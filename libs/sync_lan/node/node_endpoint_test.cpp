#include "sync_lan/node/node_endpoint.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/bounded_channel.h"
#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "sync_lan/node/pairing_answer.h"
#include "sync_lan/stream_frame.h"
#include "sync_lan/node/testing/paired_list.h"
#include "sync_lan/node/testing/pairing_joiner.h"
#include "sync_lan/testing/network_fixture.h"

namespace qm::sync_lan {
namespace {

using Kind = NodeError::Kind;
using namespace std::chrono_literals;

class NodeEndpoint : public testing::NetworkFixture {
 public:
  void SetUp() override {
    net.add_relay(testing::kRelay);
    node = std::make_shared<SyncNode>();
    node->device_id = "desk-id";
    node->runtime = &rt;
    node->transport = &net.host(kDesk);
    node->endpoint_secret = testing::secret_of(1);
    node->default_relay_url = testing::kRelay;
    node->directory = paired;
    owner = SyncNodeOwner(node);
  }

  // The service lets go of the node: what its tasks waited on ends with the endpoint, and the
  // clock carries the closes to the other sides, so that nothing is left waiting.
  void TearDown() override {
    owner = {};
    node.reset();
    for (int i = 0; i < 5; ++i) rt.advance(1s);
  }

  void start_node(RelayChoice relay, std::uint16_t port = 0) {
    auto bound = finish(bind_endpoint(node, relay, port));
    ASSERT_TRUE(bound) << bound.error().text();
    node->endpoint = *bound;
    node->relay = relay;
    spawn_node_tasks(node);
  }

  // Dials the node; the connection once the node's side answered.
  std::expected<std::shared_ptr<Connection>, NodeError> dial(const testing::Peer& from, bool through_relay = false) {
    DialAddress address{node->endpoint->id(), {}, {}};
    if (through_relay) {
      address.relay_url = testing::kRelay;
    } else {
      address.direct = node->endpoint->sockets();
    }
    // Finely stepped: the node's handlers of earlier connections keep their time limits.
    auto dialed = start(from.endpoint->connect(address, testing::kAlpn));
    for (int i = 0; i < 300 && !*dialed; ++i) rt.advance(10ms);
    if (!*dialed) return std::unexpected(NodeError::of(Kind::TimedOut));
    if (!**dialed) return std::unexpected(connect_error((**dialed).error()));
    return ***dialed;
  }

  // What the node answers a first frame: the close the dialer sees, and whether a frame came.
  struct Answer {
    std::optional<CloseReason> close;
    bool frame_came = false;
  };
  Answer send_first(const std::shared_ptr<Connection>& connection, Bytes first) {
    auto stream = finish(connection->open_bi());
    EXPECT_TRUE(stream);
    EXPECT_TRUE(finish(write_stream_frame(*connection, *stream->send, first)));
    auto frame = finish(read_stream_frame(*connection, *stream->recv));
    return {connection->close_reason(), frame && *frame};
  }

  static constexpr const char* kDesk = "192.168.1.10";
  std::shared_ptr<SyncNode> node;
  SyncNodeOwner owner;
  // Paired devices by their endpoint ids.
  void pair(const testing::Peer& peer) { paired->add({"paired-device", {}, peer.endpoint->id().to_text(), {}}); }
  std::shared_ptr<testing::PairedList> paired = std::make_shared<testing::PairedList>();
};

TEST_F(NodeEndpoint, SixteenConnectionsAreHandledAtOnceTheSeventeenthIsBusyAndAFreedPermitAdmitsTheNext) {
  std::vector<testing::Peer> phones;
  std::vector<std::shared_ptr<Connection>> held;
  for (int i = 0; i < 18; ++i) {
    phones.push_back(bind("192.168.1." + std::to_string(20 + i), static_cast<std::uint8_t>(10 + i)));
    pair(phones.back());
  }
  start_node(std::nullopt);
  // Sixteen connections that never send their first frame hold every permit.
  for (int i = 0; i < 16; ++i) {
    auto connection = dial(phones[i]);
    ASSERT_TRUE(connection) << i << ": " << connection.error().text();
    held.push_back(*connection);
  }
  EXPECT_EQ(dial(phones[16]), std::unexpected(NodeError::of(Kind::Busy)));
  (void)held.front()->close(0, "");
  rt.advance(1s);
  EXPECT_TRUE(dial(phones[17]));
}

TEST_F(NodeEndpoint, ABurstOfAThousandStrangersIsTurnedAwayAndLeavesTheNodeAsItWas) {
  std::vector<testing::Peer> strangers;
  for (int i = 0; i < 10; ++i)
    strangers.push_back(bind("192.168.2." + std::to_string(i + 1), static_cast<std::uint8_t>(100 + i)));
  auto phone = bind("192.168.1.20", 2);
  pair(phone);
  start_node(std::nullopt);
  std::vector<testing::Outcome<std::expected<std::shared_ptr<Connection>, ConnectError>>> dials;
  for (int i = 0; i < 1000; ++i) {
    DialAddress address{node->endpoint->id(), {}, node->endpoint->sockets()};
    dials.push_back(start(strangers[i % strangers.size()].endpoint->connect(address, testing::kAlpn)));
  }
  rt.advance(2s);
  int not_paired = 0;
  for (auto& dialed : dials) {
    ASSERT_TRUE(*dialed);
    ASSERT_FALSE(**dialed);
    const auto error = connect_error((**dialed).error());
    ASSERT_TRUE(error.kind == Kind::NotPaired || error.kind == Kind::Busy) << error.text();
    not_paired += error.kind == Kind::NotPaired;
  }
  EXPECT_GT(not_paired, 0);
  EXPECT_EQ(node->incoming_in_use->load(), 0);
  EXPECT_TRUE(dial(phone));
}

TEST_F(NodeEndpoint, TheGateTurnsAStrangerAwayInTheHandshakeUnlessAnOfferWaitsForOne) {
  auto stranger = bind("192.168.1.20", 2);
  start_node(std::nullopt);
  struct Case {
    const char* name;
    bool offer;
    bool code_withdrawn;
    bool link;
    bool admitted;
  };
  const Case cases[] = {
      {"no offer", false, false, false, false},
      {"an offer with an unused code", true, false, false, true},
      {"an offer with only a link code", true, true, true, true},
      {"an offer with neither", true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(node->pairing_lock);
      node->pairing_slot.open.reset();
      if (c.offer) {
        node->pairing_slot.open.emplace();
        auto& open = *node->pairing_slot.open;
        if (!c.code_withdrawn) open.shown_code = "123456";
        open.shown_code_withdrawn = c.code_withdrawn;
        if (c.link) open.link_code = sync_protocol::pairing_code_from_raw({1});
      }
    }
    auto connection = dial(stranger);
    if (c.admitted) {
      EXPECT_TRUE(connection) << connection.error().text();
      if (connection) (void)(*connection)->close(0, "");
    } else {
      EXPECT_EQ(connection, std::unexpected(NodeError::of(Kind::NotPaired)));
    }
  }
}

TEST_F(NodeEndpoint, TheFirstFrameSaysWhatTheConnectionIsForAndAnythingElseIsClosedAsFailed) {
  auto phone = bind("192.168.1.20", 2, testing::kRelay);
  auto far = bind("203.0.113.5", 3, testing::kRelay);
  pair(far);
  start_node(RelayChoice{testing::kRelay});
  {
    std::lock_guard lock(node->pairing_lock);
    node->pairing_slot.open.emplace();
  }
  struct Case {
    const char* name;
    const testing::Peer* from;
    bool through_relay;
    Bytes first;
    CloseReason close;
  };
  const auto app = [](std::uint64_t code, std::string reason) {
    return CloseReason{CloseReason::Kind::Application, code, std::move(reason)};
  };
  const Case cases[] = {
      {"an empty first frame", &phone, false, {}, app(5, "failed")},
      {"an unknown kind", &phone, false, {9, 1, 2}, app(5, "failed")},
      {"a typed code through a relay", &phone, true, {kFirstBytePairingCode, 'S'}, app(3, "lan only")},
      {"a typed code from outside", &far, false, {kFirstBytePairingCode, 'S'}, app(3, "lan only")},
      {"a typed code with no code offered", &phone, false, {kFirstBytePairingCode, 'S'}, app(1, "not paired")},
      {"a link with no link offered, through a relay", &phone, true, {kFirstBytePairingLink, 'S'},
       app(1, "not paired")},
      {"a session from a stranger", &phone, false, {kFirstByteSession, 0}, app(1, "not paired")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto connection = dial(*c.from, c.through_relay);
    ASSERT_TRUE(connection) << connection.error().text();
    auto answer = send_first(*connection, c.first);
    EXPECT_FALSE(answer.frame_came);
    EXPECT_EQ(answer.close, c.close);
  }
}

TEST_F(NodeEndpoint, TheNodesPortIsItsFirstIpv4SocketsElseItsFirstSockets) {
  EXPECT_EQ(local_port_of({{"::", 5000}, {"0.0.0.0", 6000}}), 6000);
  EXPECT_EQ(local_port_of({{"::", 5000}}), 5000);
  EXPECT_EQ(local_port_of({}), 0);
  start_node(std::nullopt, 5123);
  EXPECT_EQ(node_local_port(*node), 5123);
}

TEST_F(NodeEndpoint, ARestartRebindsOnTheSamePortWithTheNewRelayAndOnAnotherWhenThatIsTaken) {
  auto phone = bind("192.168.1.20", 2);
  pair(phone);
  start_node(std::nullopt, 5000);
  const auto id = node->endpoint->id();
  auto first = node->endpoint;
  ASSERT_TRUE(finish(start_sync_node(node, RelayChoice{testing::kRelay})));
  EXPECT_TRUE(first->is_closed());
  EXPECT_EQ(node->endpoint->id(), id);
  EXPECT_EQ(node_local_port(*node), 5000);
  EXPECT_EQ(node->endpoint->relay_url(), testing::kRelay);
  EXPECT_FALSE(is_lan_only(*node));
  EXPECT_TRUE(dial(phone)) << "the new endpoint accepts";

  // The port went to another program while the endpoint was down.
  finish(node->endpoint->close());
  auto squatter = finish(net.host(kDesk).bind({testing::secret_of(40), {testing::kAlpn}, std::nullopt, 5000, {}}));
  ASSERT_TRUE(squatter);
  ASSERT_TRUE(finish(start_sync_node(node, std::nullopt)));
  EXPECT_NE(node_local_port(*node), 5000);
  EXPECT_TRUE(is_lan_only(*node));
  EXPECT_TRUE(dial(phone));
}

TEST_F(NodeEndpoint, ABindTheTransportRefusesIsTheEndpointsFailure) {
  auto squatter = finish(net.host(kDesk).bind({testing::secret_of(40), {testing::kAlpn}, std::nullopt, 5000, {}}));
  ASSERT_TRUE(squatter);
  auto bound = finish(bind_endpoint(node, std::nullopt, 5000));
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().kind, Kind::EndpointFailed);
  EXPECT_TRUE(bound.error().text().starts_with("the network endpoint failed: ")) << bound.error().text();
}

TEST_F(NodeEndpoint, ReleasingTheNodeStopsItsTasksClosesItsEndpointAndWipesBothSecrets) {
  // The node in storage of the test's own, so that its secrets can be read after it went.
  alignas(SyncNode) std::array<std::byte, sizeof(SyncNode)> storage{};
  bool destroyed = false;
  auto* placed = new (storage.data()) SyncNode;
  placed->runtime = &rt;
  placed->transport = &net.host(kDesk);
  placed->endpoint_secret = testing::secret_of(1);
  placed->private_key = testing::key_of(0x41);
  const auto secret_at = reinterpret_cast<const std::byte*>(placed->endpoint_secret.data()) - storage.data();
  const auto key_at = reinterpret_cast<const std::byte*>(placed->private_key.data()) - storage.data();
  node = std::shared_ptr<SyncNode>(placed, [&destroyed](SyncNode* gone) {
    gone->~SyncNode();
    destroyed = true;
  });
  owner = SyncNodeOwner(node);
  auto phone = bind("192.168.1.20", 2);
  start_node(std::nullopt);
  {
    std::lock_guard lock(node->pairing_lock);
    node->pairing_slot.open.emplace();
    node->pairing_slot.open->shown_code = "123456";
  }
  // A handler waits on the first frame of a connection that never sends one.
  auto waiting = dial(phone);
  ASSERT_TRUE(waiting);
  auto endpoint = node->endpoint;
  std::weak_ptr<SyncNode> weak = node;
  node.reset();
  rt.advance(1s);
  EXPECT_FALSE(destroyed) << "the service's handle keeps the node";
  owner = {};
  rt.advance(1s);
  EXPECT_TRUE(weak.expired()) << "a task of the node still holds it";
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(endpoint->is_closed());
  EXPECT_EQ((*waiting)->close_reason(), (CloseReason{CloseReason::Kind::Application, 0, ""}));
  const std::array<std::byte, 32> zeros{};
  EXPECT_EQ(std::memcmp(storage.data() + secret_at, zeros.data(), zeros.size()), 0);
  EXPECT_EQ(std::memcmp(storage.data() + key_at, zeros.data(), zeros.size()), 0);
}

TEST_F(NodeEndpoint, ADeviceDialingInPairsByTheTypedCodeInTheRoomAndByTheLinkThroughARelay) {
  auto phone = bind("192.168.1.20", 2, testing::kRelay);
  node->private_key = testing::key_of(0x41);
  start_node(RelayChoice{testing::kRelay});
  const auto link = sync_protocol::pairing_code_from_raw({4, 2});
  struct Case {
    const char* name;
    bool through_relay;
    testing::JoinerScript script;
  };
  testing::JoinerScript by_code;
  by_code.secret = {sync_protocol::PairingSecret::Code{"123456"}};
  testing::JoinerScript by_link;
  by_link.first_byte = kFirstBytePairingLink;
  by_link.secret = {sync_protocol::PairingSecret::Link{link}};
  const Case cases[] = {{"code, direct", false, by_code}, {"link, relayed", true, by_link}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = runtime::make_oneshot_channel<PairingOutcome>();
    {
      std::lock_guard lock(node->pairing_lock);
      node->pairing_slot.open.emplace();
      node->pairing_slot.open->shown_code = "123456";
      node->pairing_slot.open->link_code = link;
      node->pairing_slot.open->outcome_sender =
          std::make_unique<runtime::OneshotSender<PairingOutcome>>(std::move(outcome.sender));
    }
    auto connection = dial(phone, c.through_relay);
    ASSERT_TRUE(connection) << connection.error().text();
    auto stream = finish((*connection)->open_bi());
    ASSERT_TRUE(stream);
    auto joined = finish(testing::run_joiner(**connection, *stream->send, *stream->recv,
                                             phone.endpoint->id().to_text(), c.script));
    ASSERT_TRUE(joined.offerer) << joined.error->text();
    EXPECT_EQ(joined.offerer->id, "desk-id");
    EXPECT_EQ(joined.offerer->endpoint_id, node_endpoint_id(*node));
    auto paired_device = finish(outcome.receiver.receive());
    ASSERT_TRUE(paired_device && *paired_device);
    EXPECT_EQ((*paired_device)->info.id, "phone-id");
    EXPECT_EQ((*paired_device)->public_key, *noise::x25519_public(testing::key_of(0x52)));
  }
}

class NodeSessions : public NodeEndpoint {
 public:
  // A live connection in the session table under `device_id`, as a registered session has it;
  // the connection's other side.
  std::shared_ptr<Connection> enter_session(const std::string& device_id, const testing::Peer& from,
                                            const testing::Peer& to) {
    pairs.push_back(std::make_unique<testing::ConnectedPair>(connect(from, to)));
    SessionEntry entry;
    entry.initiator_id = device_id;
    entry.connection = pairs.back()->acceptor;
    entry.generation = node->session_counter++;
    std::lock_guard lock(node->session_lock);
    node->sessions[device_id] = std::move(entry);
    return pairs.back()->dialer;
  }

  std::vector<std::unique_ptr<testing::ConnectedPair>> pairs;
};

TEST_F(NodeSessions, ARestartReportsEverySessionItEndsAndTheConnectedIdsAreInByteOrder) {
  auto events = runtime::make_bounded_channel<NodeEvent>(kNodeEventCapacity);
  node->events = std::make_unique<runtime::BoundedSender<NodeEvent>>(std::move(events.sender));
  auto phone = bind("192.168.1.20", 2);
  auto laptop = bind("192.168.1.21", 3);
  pair(phone);
  pair(laptop);
  start_node(std::nullopt, 5000);
  EXPECT_EQ(connected_device_ids(*node), std::vector<std::string>{});
  auto second = enter_session("b-laptop", laptop, phone);
  auto first = enter_session("B-phone", phone, laptop);
  EXPECT_EQ(connected_device_ids(*node), (std::vector<std::string>{"B-phone", "b-laptop"}));

  ASSERT_TRUE(finish(start_sync_node(node, std::nullopt)));
  EXPECT_EQ(node_local_port(*node), 5000);
  EXPECT_EQ(connected_device_ids(*node), std::vector<std::string>{});
  EXPECT_EQ(events.receiver.try_receive(), NodeEvent(SessionClosed{"B-phone"}));
  EXPECT_EQ(events.receiver.try_receive(), NodeEvent(SessionClosed{"b-laptop"}));
  EXPECT_EQ(events.receiver.try_receive(), std::nullopt);
  rt.advance(1s);
  for (const auto& other_side : {first, second})
    EXPECT_EQ(other_side->close_reason(), (CloseReason{CloseReason::Kind::Application, 0, ""}));
}

TEST_F(NodeSessions, DroppingADevicesConnectionClosesItWithoutAReport) {
  auto events = runtime::make_bounded_channel<NodeEvent>(kNodeEventCapacity);
  node->events = std::make_unique<runtime::BoundedSender<NodeEvent>>(std::move(events.sender));
  auto phone = bind("192.168.1.20", 2);
  pair(phone);
  start_node(std::nullopt);
  auto laptop = bind("192.168.1.21", 3);
  auto other_side = enter_session("phone", phone, laptop);
  drop_device_connection(*node, "unknown");
  EXPECT_EQ(connected_device_ids(*node), std::vector<std::string>{"phone"});
  drop_device_connection(*node, "phone");
  EXPECT_EQ(connected_device_ids(*node), std::vector<std::string>{});
  rt.advance(1s);
  EXPECT_EQ(other_side->close_reason(), (CloseReason{CloseReason::Kind::Application, 0, ""}));
  EXPECT_EQ(events.receiver.try_receive(), std::nullopt);
}

}  // namespace
}  // namespace qm::sync_lan
