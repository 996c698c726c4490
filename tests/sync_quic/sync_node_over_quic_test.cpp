#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/quic_transport/testing/quic_fixture.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/node/testing/paired_list.h"
#include "sync_lan/node/testing/pairing_joiner.h"
#include "sync_lan/node/testing/session_dialer.h"
#include "sync_protocol/parts/content_digest.h"

namespace qm::sync_lan {
namespace {

using namespace std::chrono_literals;
using platform::testing::address_of;
using platform::testing::run_on;
using platform::testing::start_on;
using testing::key_of;

sync::Message text_clip(std::string text) {
  sync::SyncClip clip;
  clip.origin = "a";
  clip.copied_at = 1700000000000;
  clip.content = sync::TextContent{std::move(text)};
  clip.key = sync::content_digest(clip.content);
  return sync::Clip{clip, {}, false};
}

// A device dialing the node, as a phone would: its own QUIC endpoint and static key.
struct Device {
  std::shared_ptr<Endpoint> endpoint;
  noise::Key private_key{};
  sync_protocol::DeviceInfo info;
  noise::Key public_key() const { return *noise::x25519_public(private_key); }
};

class SyncNodeOverQuic : public ::testing::Test {
 protected:
  void SetUp() override {
    desk = std::make_shared<SyncNode>();
    desk->device_id = "desk-id";
    desk->name = "Desk";
    desk->runtime = &net.rt;
    desk->transport = net.transport.get();
    desk->endpoint_secret = platform::testing::secret_of(1);
    desk->private_key = key_of(0x41);
    desk->public_key = *noise::x25519_public(desk->private_key);
    desk->directory = paired;
    auto channel = runtime::make_bounded_channel<NodeEvent>(kNodeEventCapacity);
    desk->events = std::make_unique<runtime::BoundedSender<NodeEvent>>(std::move(channel.sender));
    events = std::make_unique<runtime::BoundedReceiver<NodeEvent>>(std::move(channel.receiver));
    owner = SyncNodeOwner(desk);
    auto bound = run_on(net.rt, bind_endpoint(desk, std::nullopt, 0));
    ASSERT_TRUE(bound);
    desk->endpoint = *bound;
    spawn_node_tasks(desk);
  }

  // The node's release aborts its tasks and closes its endpoint in the background; closing it
  // here as well wakes whatever still waits on it before the runtime ends.
  void TearDown() override {
    devices.clear();
    auto endpoint = desk->endpoint;
    owner = {};
    desk.reset();
    if (endpoint) run_on(net.rt, endpoint->close());
  }

  Device& device(std::uint8_t seed, bool paired_with_desk = true) {
    Device made;
    made.endpoint = net.bind(seed);
    made.private_key = key_of(static_cast<std::uint8_t>(0x50 + seed));
    made.info = {"phone-" + std::to_string(seed), "Phone", sync_protocol::DeviceKind::Mobile, "Android",
                 made.endpoint->id().to_text(), std::nullopt, std::nullopt};
    if (paired_with_desk)
      paired->add({made.info.id, made.public_key(), made.info.endpoint_id, std::nullopt});
    devices.push_back(std::move(made));
    return devices.back();
  }

  std::expected<testing::DialedSession, NodeError> dial(const Device& from) {
    return run_on(net.rt, testing::dial_session(*from.endpoint, address_of(*desk->endpoint), from.private_key,
                                                desk->public_key, {10, 6, from.info}));
  }

  // The node's events, waiting up to a few seconds for `count` of them.
  std::vector<NodeEvent> take_events(std::size_t count) {
    std::vector<NodeEvent> taken;
    for (int i = 0; i < 500 && taken.size() < count; ++i) {
      while (auto event = events->try_receive()) taken.push_back(std::move(*event));
      if (taken.size() < count) std::this_thread::sleep_for(10ms);
    }
    return taken;
  }

  platform::testing::QuicLoopback net;
  std::shared_ptr<testing::PairedList> paired = std::make_shared<testing::PairedList>();
  std::shared_ptr<SyncNode> desk;
  SyncNodeOwner owner;
  std::unique_ptr<runtime::BoundedReceiver<NodeEvent>> events;
  std::vector<Device> devices;
};

TEST_F(SyncNodeOverQuic, APairedDeviceOpensASessionOverUdpAndMessagesGoBothWays) {
  auto& phone = device(2);
  auto dialed = dial(phone);
  ASSERT_TRUE(dialed) << dialed.error().text();
  EXPECT_EQ(dialed->peer.device.id, "desk-id");
  EXPECT_EQ(take_events(1), (std::vector<NodeEvent>{SessionOpened{phone.info.id, std::nullopt, std::nullopt}}));
  EXPECT_EQ(connected_device_ids(*desk), std::vector<std::string>{phone.info.id});

  const auto large = text_clip(std::string(200'000, 'x'));
  ASSERT_TRUE(run_on(net.rt, testing::send_message(*dialed, text_clip("hello"))));
  ASSERT_TRUE(run_on(net.rt, testing::send_message(*dialed, large)));
  EXPECT_EQ(take_events(2), (std::vector<NodeEvent>{MessageReceived{phone.info.id, text_clip("hello")},
                                                    MessageReceived{phone.info.id, large}}));

  std::shared_ptr<runtime::BoundedSender<sync::Message>> queue;
  {
    std::lock_guard lock(desk->session_lock);
    queue = desk->sessions.at(phone.info.id).queue;
  }
  ASSERT_TRUE(run_on(net.rt, queue->send(text_clip("from the desk"))));
  EXPECT_EQ(run_on(net.rt, testing::receive_message(*dialed)), text_clip("from the desk"));

  (void)dialed->connection->close(0, "");
  EXPECT_EQ(take_events(1), std::vector<NodeEvent>{SessionClosed{phone.info.id}});
}

// The app takes a message only from a session it was told of: a device's first message, sent the
// moment its session is up, is reported after the session's opening, for every one of many
// devices (the desk's reader and its report of the opening run on different workers).
TEST_F(SyncNodeOverQuic, ADevicesFirstMessageIsReportedAfterItsSessionOpened) {
  for (std::uint8_t seed = 2; seed < 42; ++seed) {
    auto& phone = device(seed);
    auto dialed = dial(phone);
    ASSERT_TRUE(dialed) << dialed.error().text();
    ASSERT_TRUE(run_on(net.rt, testing::send_message(*dialed, text_clip("first"))));
    EXPECT_EQ(take_events(2), (std::vector<NodeEvent>{SessionOpened{phone.info.id, std::nullopt, std::nullopt},
                                                      MessageReceived{phone.info.id, text_clip("first")}}))
        << "device " << int(seed);
    (void)dialed->connection->close(0, "");
    EXPECT_EQ(take_events(1), std::vector<NodeEvent>{SessionClosed{phone.info.id}});
  }
}

TEST_F(SyncNodeOverQuic, TheGateClosesAStrangerWithNotPaired) {
  auto& stranger = device(3, false);
  auto connected = run_on(net.rt, stranger.endpoint->connect(address_of(*desk->endpoint), kSyncAlpn));
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().chain.back().connection,
            (CloseReason{CloseReason::Kind::Application, kCloseNotPaired.code, std::string(kCloseNotPaired.reason)}));
}

TEST_F(SyncNodeOverQuic, ASeventeenthConnectionAtOnceGetsConnectionRefused) {
  // Sixteen paired devices connect and say nothing yet: each holds one of the node's permits.
  std::vector<std::shared_ptr<Connection>> silent;
  for (std::uint8_t seed = 10; seed < 10 + kIncomingConnectionLimit; ++seed) {
    auto& d = device(seed);
    auto connected = run_on(net.rt, d.endpoint->connect(address_of(*desk->endpoint), kSyncAlpn));
    ASSERT_TRUE(connected) << connected.error().text();
    silent.push_back(*connected);
  }
  auto& late = device(40);
  auto refused = run_on(net.rt, late.endpoint->connect(address_of(*desk->endpoint), kSyncAlpn));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain.back().connection,
            (CloseReason{CloseReason::Kind::Transport, kConnectionRefused, "refused"}));
  // One that ends gives its permit back, and the next one is taken.
  (void)silent.front()->close(0, "");
  silent.erase(silent.begin());
  std::expected<std::shared_ptr<Connection>, ConnectError> again = std::unexpected(ConnectError{});
  for (int i = 0; i < 100 && !again; ++i) {
    again = run_on(net.rt, late.endpoint->connect(address_of(*desk->endpoint), kSyncAlpn));
    if (!again) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(again);
}

TEST_F(SyncNodeOverQuic, ARebindKeepsTheUdpPortAndDevicesDialTheNewEndpoint) {
  const auto port = node_local_port(*desk);
  auto& phone = device(2);
  auto before = dial(phone);
  ASSERT_TRUE(before) << before.error().text();
  ASSERT_TRUE(run_on(net.rt, start_sync_node(desk, std::string("https://relay.example.net/"))));
  EXPECT_EQ(node_local_port(*desk), port);
  EXPECT_EQ(run_on(net.rt, before->connection->closed()),
            (CloseReason{CloseReason::Kind::Application, kClosedNormally.code, std::string(kClosedNormally.reason)}));
  auto after = dial(phone);
  ASSERT_TRUE(after) << after.error().text();
  EXPECT_EQ(after->peer.device.relay_url, "https://relay.example.net/");
}

}  // namespace
}  // namespace qm::sync_lan
