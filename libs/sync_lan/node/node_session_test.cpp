#include "sync_lan/node/node_session.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/testing/paired_list.h"
#include "sync_lan/node/testing/pairing_joiner.h"
#include "sync_lan/node/testing/session_dialer.h"
#include "sync_lan/stream_frame.h"
#include "sync_lan/node/testing/node_fixture.h"
#include "sync_lan/testing/network_fixture.h"
#include "sync_protocol/parts/content_digest.h"
#include "testing/log_capture.h"

namespace qm::sync_lan {
namespace {

using Kind = NodeError::Kind;
using namespace std::chrono_literals;
using sync_protocol::DeviceKind;
using sync_protocol::WakeHandle;
using testing::app_close;
using testing::Device;
using testing::TestNode;
using testing::kWake;
using testing::text_clip;

class NodeSessionsLive : public testing::NodeFixture {};

TEST_F(NodeSessionsLive, APairedPhoneDialingInGetsOneSessionAtTheBestSharedVersion) {
  struct Case {
    std::uint16_t protocol;
    std::uint16_t min_protocol;
    std::optional<std::uint16_t> version;
  };
  const Case cases[] = {{10, 6, 10}, {12, 8, 10}, {7, 0, 7}, {5, 0, std::nullopt}, {12, 11, std::nullopt}};
  int seed = 2;
  // Each device and its session stay until the end: an endpoint that goes closes its connections.
  std::vector<Device> devices;
  std::vector<testing::DialedSession> live;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.protocol) + "/" + std::to_string(c.min_protocol));
    auto device = phone("phone-" + std::to_string(seed), "192.168.1." + std::to_string(20 + seed),
                        static_cast<std::uint8_t>(seed));
    ++seed;
    pair(desk, device);
    auto dialed = dial(device, desk, device.hello(c.protocol, c.min_protocol));
    if (!c.version) {
      EXPECT_EQ(dialed, std::unexpected(NodeError::of(Kind::NoCommonVersion)));
      EXPECT_EQ(desk.take_events(), std::vector<NodeEvent>{});
      devices.push_back(std::move(device));
      continue;
    }
    ASSERT_TRUE(dialed) << dialed.error().text();
    EXPECT_EQ(dialed->peer.device.id, "desk-id");
    EXPECT_EQ(dialed->peer.protocol, 10);
    EXPECT_EQ(desk.take_events(),
              (std::vector<NodeEvent>{SessionOpened{device.info.id, std::string(testing::kRelay), kWake}}));
    std::lock_guard lock(desk.node->session_lock);
    const auto& entry = desk.node->sessions.at(device.info.id);
    EXPECT_EQ(entry.version, *c.version);
    EXPECT_EQ(entry.initiator_id, device.info.id);
    EXPECT_EQ(entry.name, "Phone");
    live.push_back(std::move(*dialed));
    devices.push_back(std::move(device));
  }
  EXPECT_EQ(desk.node->incoming_in_use->load(), 0) << "a live session holds no permit";
}

TEST_F(NodeSessionsLive, MessagesGoBothWaysAndOneInSeveralChunksIsReportedOnceAfterItsLast) {
  auto device = phone();
  pair(desk, device);
  auto dialed = dial(device, desk);
  ASSERT_TRUE(dialed) << dialed.error().text();
  (void)desk.take_events();

  const auto large = text_clip(std::string(200'000, 'x'));
  auto frames = sync_protocol::write_message(dialed->session, large);
  ASSERT_TRUE(frames);
  ASSERT_GE(frames->size(), 3u);
  for (std::size_t i = 0; i < frames->size(); ++i) {
    if (i + 1 == frames->size()) {
      EXPECT_EQ(desk.take_events(), std::vector<NodeEvent>{}) << "before the last chunk";
    }
    ASSERT_TRUE(finish(write_stream_frame(*dialed->connection, *dialed->stream.send, (*frames)[i])));
    rt.advance(10ms);
  }
  const auto small = text_clip("hello");
  ASSERT_TRUE(finish(testing::send_message(*dialed, small)));
  rt.advance(10ms);
  EXPECT_EQ(desk.take_events(),
            (std::vector<NodeEvent>{MessageReceived{"phone-id", large}, MessageReceived{"phone-id", small}}));

  std::shared_ptr<runtime::BoundedSender<sync::Message>> queue;
  {
    std::lock_guard lock(desk.node->session_lock);
    queue = desk.node->sessions.at("phone-id").queue;
  }
  ASSERT_TRUE(finish(queue->send(large)));
  ASSERT_TRUE(finish(queue->send(small)));
  EXPECT_EQ(finish(testing::receive_message(*dialed)), large);
  EXPECT_EQ(finish(testing::receive_message(*dialed)), small);
}

TEST_F(NodeSessionsLive, ADeviceThatOpensAHundredMoreStreamsKeepsItsOneSession) {
  auto device = phone();
  pair(desk, device);
  auto dialed = dial(device, desk);
  ASSERT_TRUE(dialed) << dialed.error().text();
  (void)desk.take_events();
  // The session reads its first stream only: the others, each with a frame in it, are left unread.
  std::vector<BiStream> more;
  for (int i = 0; i < 100; ++i) {
    auto opened = finish(dialed->connection->open_bi());
    if (!opened) break;
    (void)start(write_stream_frame(*dialed->connection, *opened->send, Bytes{kFirstByteSession, 1, 2, 3}));
    more.push_back(std::move(*opened));
  }
  EXPECT_EQ(more.size(), 100u);
  rt.advance(1s);
  const auto clip = text_clip("still here");
  ASSERT_TRUE(finish(testing::send_message(*dialed, clip)));
  rt.advance(10ms);
  EXPECT_EQ(desk.take_events(), (std::vector<NodeEvent>{MessageReceived{"phone-id", clip}}));
  EXPECT_EQ(dialed->connection->close_reason(), std::nullopt);
  EXPECT_EQ(desk.node->incoming_in_use->load(), 0);
}

TEST_F(NodeSessionsLive, AReplayedFirstMessageGetsAnAnswerOnlyItsOwnEphemeralKeyCouldRead) {
  auto device = phone();
  pair(desk, device);
  auto opened = sync_protocol::open_session(device.private_key, desk.node->public_key, device.hello());
  ASSERT_TRUE(opened);
  Bytes first{kFirstByteSession};
  first.insert(first.end(), opened->message.begin(), opened->message.end());
  // The same first message on two connections: the node answers each under a key of its own.
  std::vector<Bytes> answers;
  std::vector<std::shared_ptr<Connection>> connections;
  std::vector<BiStream> streams;
  for (int round = 0; round < 2; ++round) {
    auto connected = finish(device.peer.endpoint->connect(address_of(desk), testing::kAlpn));
    ASSERT_TRUE(connected);
    auto stream = finish((*connected)->open_bi());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(finish(write_stream_frame(**connected, *stream->send, first)));
    auto reply = finish(read_stream_frame(**connected, *stream->recv));
    ASSERT_TRUE(reply && *reply);
    answers.push_back(**reply);
    connections.push_back(*connected);
    streams.push_back(std::move(*stream));
  }
  EXPECT_NE(answers[0], answers[1]);
  // Whoever replays the message without its ephemeral key reads neither answer.
  auto replayed = sync_protocol::open_session(device.private_key, desk.node->public_key, device.hello());
  ASSERT_TRUE(replayed);
  EXPECT_FALSE(sync_protocol::finish_session_open(std::move(replayed->pending), answers[1]));
}

TEST_F(NodeSessionsLive, TheSessionEndsOnByeOnAFrameThatIsNoMessageAndWhenTheConnectionGoes) {
  struct Case {
    const char* name;
    enum { Bye, OneByte, Undecryptable, SecondFirstFrame, Closed } how;
    const char* logged;
  };
  const Case cases[] = {
      {"bye", Case::Bye, nullptr},
      {"a frame of one byte", Case::OneByte, "a sync session broke: "},
      {"a frame that does not decrypt", Case::Undecryptable, "a sync session broke: the session is broken"},
      {"the first frame of a pairing on the same stream", Case::SecondFirstFrame, "a sync session broke: "},
      {"the device closes", Case::Closed, nullptr},
  };
  auto device = phone();
  pair(desk, device);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qm::testing::LogCapture log;
    auto dialed = dial(device, desk);
    ASSERT_TRUE(dialed) << dialed.error().text();
    (void)desk.take_events();
    auto& d = *dialed;
    switch (c.how) {
      case Case::Bye:
        ASSERT_TRUE(finish(testing::send_message(d, sync::Bye{})));
        break;
      case Case::OneByte:
        ASSERT_TRUE(finish(write_stream_frame(*d.connection, *d.stream.send, Bytes{7})));
        break;
      case Case::Undecryptable: {
        auto frames = sync_protocol::write_message(d.session, text_clip("tampered"));
        ASSERT_TRUE(frames);
        frames->front().back() ^= 0x01;
        ASSERT_TRUE(finish(write_stream_frame(*d.connection, *d.stream.send, frames->front())));
        break;
      }
      case Case::SecondFirstFrame:
        ASSERT_TRUE(finish(write_stream_frame(*d.connection, *d.stream.send, Bytes{kFirstBytePairingLink, 'S'})));
        break;
      case Case::Closed:
        (void)d.connection->close(0, "");
        break;
    }
    rt.advance(100ms);
    EXPECT_EQ(desk.take_events(), std::vector<NodeEvent>{SessionClosed{"phone-id"}});
    EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{});
    if (c.how != Case::Closed) {
      EXPECT_EQ(d.connection->close_reason(), app_close(0, ""));
    }
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged));
    }
  }
}

TEST_F(NodeSessionsLive, AMessageOverTheLimitIsDroppedAndTheNextDeliveredAndAGoneListenerEndsTheSession) {
  auto device = phone();
  pair(desk, device);
  auto dialed = dial(device, desk);
  ASSERT_TRUE(dialed);
  qm::testing::LogCapture log;
  ASSERT_TRUE(finish(exchange_with_timeout(desk.node, "phone-id",
                                           text_clip(std::string(sync_protocol::kMaxMessageBytes, 'x')))));
  ASSERT_TRUE(finish(exchange_with_timeout(desk.node, "phone-id", text_clip("after the large one"))));
  EXPECT_EQ(finish(testing::receive_message(*dialed)), text_clip("after the large one"));
  EXPECT_TRUE(log.contains("a sync message was dropped: a message of "));
  EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{"phone-id"});

  desk.events.reset();
  ASSERT_TRUE(finish(testing::send_message(*dialed, text_clip("nobody hears this"))));
  rt.advance(100ms);
  EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{});
  EXPECT_EQ(dialed->connection->close_reason(), app_close(0, ""));
}

TEST_F(NodeSessionsLive, ADeviceThatDialsAgainReplacesItsSessionAndTheOldOneGoesUnreported) {
  auto device = phone();
  pair(desk, device);
  auto first = dial(device, desk);
  ASSERT_TRUE(first);
  const auto old_generation = desk.generation_of("phone-id");
  auto second = dial(device, desk);
  ASSERT_TRUE(second);
  rt.advance(100ms);
  EXPECT_EQ(first->connection->close_reason(), app_close(0, ""));
  EXPECT_FALSE(second->connection->close_reason());
  const SessionOpened opened{"phone-id", std::string(testing::kRelay), kWake};
  EXPECT_EQ(desk.take_events(), (std::vector<NodeEvent>{opened, opened}));
  EXPECT_NE(desk.generation_of("phone-id"), old_generation);
  // The new session's tasks carry it.
  ASSERT_TRUE(finish(testing::send_message(*second, text_clip("again"))));
  rt.advance(10ms);
  EXPECT_EQ(desk.take_events(), (std::vector<NodeEvent>{MessageReceived{"phone-id", text_clip("again")}}));
}

// The dialing side of another computer, as it registers the session it opened.
std::expected<std::shared_ptr<Connection>, NodeError> dial_computer(testing::NodeFixture& test, TestNode& from,
                                                                    TestNode& to) {
  Device self{{from.node->endpoint, ""}, from.node->private_key, own_device_info(*from.node)};
  auto dialed = test.finish(testing::dial_session(*from.node->endpoint, test.address_of(to), self.private_key,
                                                  to.node->public_key, self.hello()));
  if (!dialed) return std::unexpected(dialed.error());
  SessionStart start;
  start.send = std::move(dialed->stream.send);
  start.device_id = dialed->peer.device.id;
  start.initiator_id = from.node->device_id;
  start.name = dialed->peer.device.name;
  start.transport = std::move(dialed->session);
  start.connection = dialed->connection;
  start.recv = std::move(dialed->stream.recv);
  start.node = from.node;
  start.version = 10;
  auto registered = test.finish(register_session(std::move(start)));
  if (!registered) return std::unexpected(registered.error());
  return dialed->connection;
}

TEST_F(NodeSessionsLive, TwoComputersDialingEachOtherBothKeepTheConnectionTheSmallerIdDialed) {
  other = make_node("b-id", "192.168.1.11", 3, 0x42, testing::kRelay);
  desk.node->device_id = "a-id";
  desk.paired->add({"b-id", other.node->public_key, node_endpoint_id(*other.node), {}});
  other.paired->add({"a-id", desk.node->public_key, node_endpoint_id(*desk.node), {}});
  for (const bool smaller_first : {true, false}) {
    SCOPED_TRACE(smaller_first ? "A registers first" : "B registers first");
    drop_device_connection(*desk.node, "b-id");
    drop_device_connection(*other.node, "a-id");
    std::expected<std::shared_ptr<Connection>, NodeError> by_a, by_b;
    if (smaller_first) {
      by_a = dial_computer(*this, desk, other);
      by_b = dial_computer(*this, other, desk);
    } else {
      by_b = dial_computer(*this, other, desk);
      by_a = dial_computer(*this, desk, other);
    }
    rt.advance(200ms);
    ASSERT_TRUE(by_a) << by_a.error().text();
    EXPECT_FALSE((*by_a)->close_reason());
    ASSERT_TRUE(by_b.has_value() || by_b.error().kind == Kind::ConnectionClosed);
    if (by_b) {
      ASSERT_TRUE((*by_b)->close_reason());
      EXPECT_EQ((*by_b)->close_reason()->code, 0u);
    }
    std::lock_guard a_lock(desk.node->session_lock);
    std::lock_guard b_lock(other.node->session_lock);
    ASSERT_TRUE(desk.node->sessions.contains("b-id"));
    ASSERT_TRUE(other.node->sessions.contains("a-id"));
    EXPECT_EQ(desk.node->sessions.at("b-id").connection, *by_a);
    EXPECT_EQ(desk.node->sessions.at("b-id").initiator_id, "a-id");
    EXPECT_EQ(other.node->sessions.at("a-id").initiator_id, "a-id");
  }
}

TEST_F(NodeSessionsLive, RegisteringRefusesAKeyWhoseEndpointIsStoredForAnotherDeviceOrForNone) {
  other = make_node("b-id", "192.168.1.11", 3, 0x42, testing::kRelay);
  other.paired->add({"a-id", desk.node->public_key, node_endpoint_id(*desk.node), {}});
  desk.node->device_id = "a-id";
  struct Case {
    const char* name;
    std::string stored_endpoint;
  };
  const Case cases[] = {{"stored for another device", "elsewhere"}, {"stored for none", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desk.paired->remove("b-id");
    desk.paired->remove("c-id");
    desk.paired->add({"b-id", other.node->public_key, c.stored_endpoint, {}});
    if (!c.stored_endpoint.empty()) desk.paired->add({"c-id", testing::key_of(9), node_endpoint_id(*other.node), {}});
    EXPECT_EQ(dial_computer(*this, desk, other), std::unexpected(NodeError::of(Kind::NotPaired)));
    EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{});
  }
}

TEST_F(NodeSessionsLive, PathChangesAreReportedAndALanOnlyNodeClosesASessionThatMovesToARelay) {
  auto device = phone();
  pair(desk, device);
  auto dialed = dial(device, desk, std::nullopt, true);
  ASSERT_TRUE(dialed) << dialed.error().text();
  (void)desk.take_events();
  const std::string ip = device.peer.ip;
  net.set_conditions(ip, kDeskIp, {.direct = false});
  rt.advance(100ms);
  EXPECT_EQ(desk.take_events(), (std::vector<NodeEvent>{PathChanged{"phone-id", PathKind::Relay}}));
  net.set_conditions(ip, kDeskIp, {.partitioned = true});
  rt.advance(100ms);
  EXPECT_EQ(desk.take_events(), std::vector<NodeEvent>{}) << "losing every path reports nothing";
  net.set_conditions(ip, kDeskIp, {});
  rt.advance(100ms);
  EXPECT_EQ(desk.take_events(), (std::vector<NodeEvent>{PathChanged{"phone-id", PathKind::Direct}}));

  // The relay choice goes while the session stands: its next notice ends it.
  {
    std::lock_guard lock(desk.node->relay_lock);
    desk.node->relay.reset();
  }
  net.set_conditions(ip, kDeskIp, {.direct = false});
  rt.advance(100ms);
  EXPECT_EQ(dialed->connection->close_reason(), app_close(3, "lan only"));
  EXPECT_EQ(desk.take_events(), std::vector<NodeEvent>{SessionClosed{"phone-id"}});
}

TEST_F(NodeSessionsLive, AnIncomingConnectionThatFailsIsClosedByItsCauseAndLogged) {
  auto device = phone();
  pair(desk, device);
  const auto session_first = [&] {
    auto opened = sync_protocol::open_session(device.private_key, desk.node->public_key, device.hello());
    Bytes first{kFirstByteSession};
    first.insert(first.end(), opened->message.begin(), opened->message.end());
    return first;
  };
  struct Case {
    const char* name;
    std::optional<Bytes> first;  // none: no stream opened
    std::size_t stream_window = 0;
    CloseReason close;
    const char* logged;
  };
  const Case cases[] = {
      {"no stream", std::nullopt, 0, app_close(5, "failed"), "the other device took too long"},
      {"only the byte 1", Bytes{kFirstByteSession}, 0, app_close(5, "failed"), "an incoming sync connection ended: "},
      {"an empty first frame", Bytes{}, 0, app_close(5, "failed"), "the connection closed"},
      {"kind 0", Bytes{0, 1}, 0, app_close(5, "failed"), "the connection closed"},
      {"kind 4", Bytes{4, 1}, 0, app_close(5, "failed"), "the connection closed"},
      {"an answer the device never reads", session_first(), 64, app_close(5, "failed"),
       "the other device took too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qm::testing::LogCapture log;
    if (c.stream_window) net.set_stream_window(c.stream_window);
    auto connected = finish(device.peer.endpoint->connect(address_of(desk), testing::kAlpn));
    ASSERT_TRUE(connected);
    auto connection = *connected;
    std::optional<BiStream> stream;
    if (c.first) {
      stream = std::move(*finish(connection->open_bi()));
      // Written piecewise while the window is small: the node reads as it comes.
      auto writing = start(write_stream_frame(*connection, *stream->send, *c.first));
      rt.advance(1s);
      ASSERT_TRUE(*writing && **writing);
    }
    rt.advance(6s);
    EXPECT_EQ(connection->close_reason(), c.close);
    EXPECT_TRUE(log.contains("an incoming sync connection ended: "));
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_EQ(desk.take_events(), std::vector<NodeEvent>{});
    net.set_stream_window(64 * 1024);
  }
}

TEST_F(NodeSessionsLive, ReleasingTheNodeStopsItsSessionsWithoutReportsAndLetsItGo) {
  auto device = phone();
  pair(desk, device);
  auto dialed = dial(device, desk);
  ASSERT_TRUE(dialed);
  (void)desk.take_events();
  std::weak_ptr<SyncNode> weak = desk.node;
  desk.node.reset();
  desk.owner = {};
  rt.advance(1s);
  EXPECT_TRUE(weak.expired()) << "a session's task still holds the node";
  EXPECT_EQ(dialed->connection->close_reason(), app_close(0, ""));
  EXPECT_EQ(desk.take_events(), std::vector<NodeEvent>{});
}

}  // namespace
}  // namespace qm::sync_lan
