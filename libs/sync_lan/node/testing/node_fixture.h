#pragma once

// Sync nodes on the simulated network for the node's tests: a node with its paired devices and
// its event channel, and devices that dial it as a phone would.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/bounded_channel.h"
#include "runtime/oneshot_channel.h"
#include "runtime/watch_channel.h"
#include "runtime/task.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/testing/paired_list.h"
#include "sync_lan/node/testing/pairing_joiner.h"
#include "sync_lan/node/testing/session_dialer.h"
#include "sync_lan/testing/network_fixture.h"
#include "sync_protocol/parts/content_digest.h"

namespace qm::sync_lan::testing {

inline sync::Message text_clip(std::string text) {
  sync::SyncClip clip;
  clip.origin = "a";
  clip.copied_at = 1700000000000;
  clip.content = sync::TextContent{std::move(text)};
  clip.key = sync::content_digest(clip.content);
  return sync::Clip{clip, {}, false};
}

inline CloseReason app_close(std::uint64_t code, std::string reason) {
  return {CloseReason::Kind::Application, code, std::move(reason)};
}

inline const sync_protocol::WakeHandle kWake{"wk_" + std::string(22, 'a'), "rs_" + std::string(43, 'B')};

// A pairing offer of `node` showing `code` and no link, as the offer's tasks would follow it:
// the code's watch (kept, so the node may publish replacements) and the outcome.
struct CodeOffer {
  std::shared_ptr<runtime::WatchReceiver<std::optional<std::string>>> shown;
  std::shared_ptr<runtime::OneshotReceiver<PairingOutcome>> outcome;
};
inline CodeOffer open_code_offer(SyncNode& node, std::string code) {
  auto codes = runtime::make_watch_channel<std::optional<std::string>>(code);
  auto links = runtime::make_watch_channel<std::optional<sync_protocol::PairingCode>>(std::nullopt);
  auto outcome = runtime::make_oneshot_channel<PairingOutcome>();
  PairingSlot::Open open;
  open.shown_code = std::move(code);
  open.shown_code_channel = std::make_unique<decltype(codes.sender)>(std::move(codes.sender));
  open.link_code_channel = std::make_unique<decltype(links.sender)>(std::move(links.sender));
  open.outcome_sender = std::make_unique<decltype(outcome.sender)>(std::move(outcome.sender));
  open.generation = node.offer_counter++;
  {
    std::lock_guard lock(node.pairing_lock);
    node.pairing_slot.open = std::move(open);
  }
  return {std::make_shared<decltype(codes.receiver)>(std::move(codes.receiver)),
          std::make_shared<decltype(outcome.receiver)>(std::move(outcome.receiver))};
}

// A node on the simulated network with its paired devices and its event channel.
struct TestNode {
  std::shared_ptr<SyncNode> node;
  SyncNodeOwner owner;
  std::shared_ptr<PairedList> paired = std::make_shared<PairedList>();
  std::unique_ptr<runtime::BoundedReceiver<NodeEvent>> events;

  std::vector<NodeEvent> take_events() const {
    std::vector<NodeEvent> taken;
    if (!events) return taken;
    while (auto event = events->try_receive()) taken.push_back(std::move(*event));
    return taken;
  }
  std::optional<std::uint64_t> generation_of(const std::string& device_id) const {
    std::lock_guard lock(node->session_lock);
    auto found = node->sessions.find(device_id);
    if (found == node->sessions.end()) return std::nullopt;
    return found->second.generation;
  }
};

// A device that dials the node: its endpoint, its static key, what it says of itself.
struct Device {
  Peer peer;
  noise::Key private_key{};
  sync_protocol::DeviceInfo info;

  noise::Key public_key() const { return *noise::x25519_public(private_key); }
  sync_protocol::Hello hello(std::uint16_t protocol = 10, std::uint16_t min_protocol = 6) const {
    return {protocol, min_protocol, info};
  }
};

class NodeFixture : public NetworkFixture {
 public:
  void SetUp() override {
    net.add_relay(kRelay);
    desk = make_node("desk-id", kDeskIp, 1, 0x41, kRelay);
  }

  void TearDown() override {
    for (auto* node : {&desk, &other}) {
      node->owner = {};
      node->node.reset();
    }
    for (int i = 0; i < 5; ++i) rt.advance(1s);
  }

  TestNode make_node(const std::string& id, const std::string& ip, std::uint8_t seed, std::uint8_t key,
                     std::optional<std::string> relay) {
    TestNode made;
    made.node = std::make_shared<SyncNode>();
    auto& node = *made.node;
    node.device_id = id;
    node.name = id + " name";
    node.runtime = &rt;
    node.transport = &net.host(ip);
    node.endpoint_secret = secret_of(seed);
    node.private_key = key_of(key);
    node.public_key = *noise::x25519_public(node.private_key);
    node.default_relay_url = kRelay;
    node.directory = made.paired;
    auto channel = runtime::make_bounded_channel<NodeEvent>(kNodeEventCapacity);
    node.events = std::make_unique<runtime::BoundedSender<NodeEvent>>(std::move(channel.sender));
    made.events = std::make_unique<runtime::BoundedReceiver<NodeEvent>>(std::move(channel.receiver));
    made.owner = SyncNodeOwner(made.node);
    auto bound = finish(bind_endpoint(made.node, relay, 0));
    EXPECT_TRUE(bound);
    node.endpoint = *bound;
    node.relay = relay;
    spawn_node_tasks(made.node);
    return made;
  }

  Device phone(std::string id = "phone-id", std::string ip = "192.168.1.20", std::uint8_t seed = 2) {
    Device device;
    device.peer = bind(ip, seed);
    device.private_key = key_of(static_cast<std::uint8_t>(0x50 + seed));
    device.info = {id, "Phone", sync_protocol::DeviceKind::Mobile, "Android", device.peer.endpoint->id().to_text(),
                   kRelay, kWake};
    return device;
  }
  void pair(TestNode& with, const Device& device) {
    with.paired->add({device.info.id, device.public_key(), device.info.endpoint_id, device.info.relay_url});
  }

  DialAddress address_of(const TestNode& to, bool relay = false) const {
    return {to.node->endpoint->id(), relay ? std::optional<std::string>(kRelay) : std::nullopt,
            to.node->endpoint->sockets()};
  }
  std::expected<DialedSession, NodeError> dial(const Device& from, const TestNode& to,
                                                        std::optional<sync_protocol::Hello> hello = std::nullopt,
                                                        bool relay = false) {
    auto dialed = finish(dial_session(*from.peer.endpoint, address_of(to, relay), from.private_key,
                                               to.node->public_key, hello.value_or(from.hello())));
    rt.advance(100ms);
    return dialed;
  }

  static constexpr const char* kDeskIp = "192.168.1.10";
  TestNode desk;
  TestNode other;
};

}  // namespace qm::sync_lan::testing
