#include "bench/sync_bench_nodes.h"

#include <utility>

#include "runtime/bounded_channel.h"
#include "runtime/runtime.h"
#include "sync_protocol/noise/noise_primitives.h"

namespace qm::bench {

std::optional<noise::Key> OneDevice::public_key_of(std::string_view device_id) const {
  return device_id == id ? std::optional(key) : std::nullopt;
}

std::optional<std::string> OneDevice::device_id_of_key(const noise::Key& k) const {
  return k == key ? std::optional(id) : std::nullopt;
}

std::optional<std::string> OneDevice::device_id_of_endpoint(std::string_view e) const {
  return !e.empty() && e == endpoint ? std::optional(id) : std::nullopt;
}

std::optional<sync_lan::DeviceAddress> OneDevice::address_of(std::string_view device_id) const {
  if (device_id != id) return std::nullopt;
  return sync_lan::DeviceAddress{endpoint, std::nullopt};
}

void know(OneDevice& directory, std::string id, const sync_lan::SyncNode& other) {
  directory.id = std::move(id);
  directory.key = other.public_key;
  directory.endpoint = other.endpoint->id().to_text();
}

BenchNode::BenchNode() = default;
BenchNode::BenchNode(BenchNode&&) noexcept = default;
BenchNode& BenchNode::operator=(BenchNode&&) noexcept = default;
BenchNode::~BenchNode() = default;

BenchNode unbound_node(runtime::Runtime& rt, sync_lan::P2pTransport& transport, const std::string& id,
                       std::uint8_t seed) {
  BenchNode made;
  made.node = std::make_shared<sync_lan::SyncNode>();
  auto& node = *made.node;
  node.device_id = id;
  node.name = id;
  node.runtime = &rt;
  node.transport = &transport;
  for (std::size_t i = 0; i < node.endpoint_secret.size(); ++i) node.endpoint_secret[i] = static_cast<std::uint8_t>(seed + i);
  node.private_key.fill(static_cast<std::uint8_t>(seed * 3));
  node.public_key = *noise::x25519_public(node.private_key);
  node.default_relay_url = "https://relay.example.net/";
  node.directory = made.directory;
  auto channel = runtime::make_bounded_channel<sync_lan::NodeEvent>(sync_lan::kNodeEventCapacity);
  node.events = std::make_unique<runtime::BoundedSender<sync_lan::NodeEvent>>(std::move(channel.sender));
  made.events = std::make_unique<runtime::BoundedReceiver<sync_lan::NodeEvent>>(std::move(channel.receiver));
  made.owner = sync_lan::SyncNodeOwner(made.node);
  return made;
}

}  // namespace qm::bench
