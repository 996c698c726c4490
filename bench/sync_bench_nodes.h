#pragma once

// The two sync nodes of a benchmark, each knowing only the other: keys and endpoint secret made
// from a seed, and a node event queue the benchmark reads, on the transport it is given (the
// simulated network's host or the QUIC transport).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/channels_fwd.h"
#include "sync_lan/node/device_directory.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/p2p_transport.h"

namespace qm::runtime {
class Runtime;
}

namespace qm::bench {

// The one other device a node knows.
class OneDevice final : public sync_lan::DeviceDirectory {
 public:
  std::string id;
  noise::Key key{};
  std::string endpoint;
  std::optional<noise::Key> public_key_of(std::string_view device_id) const override;
  std::optional<std::string> device_id_of_key(const noise::Key& k) const override;
  std::optional<std::string> device_id_of_endpoint(std::string_view e) const override;
  std::optional<sync_lan::DeviceAddress> address_of(std::string_view device_id) const override;
};

// `directory` knows `other` (bound) as `id`.
void know(OneDevice& directory, std::string id, const sync_lan::SyncNode& other);

struct BenchNode {
  BenchNode();
  BenchNode(BenchNode&&) noexcept;
  BenchNode& operator=(BenchNode&&) noexcept;
  ~BenchNode();
  std::shared_ptr<sync_lan::SyncNode> node;
  sync_lan::SyncNodeOwner owner;
  std::shared_ptr<OneDevice> directory = std::make_shared<OneDevice>();
  std::unique_ptr<runtime::BoundedReceiver<sync_lan::NodeEvent>> events;
};

// A node named `id` on `transport`, not bound yet.
BenchNode unbound_node(runtime::Runtime& rt, sync_lan::P2pTransport& transport, const std::string& id,
                       std::uint8_t seed);

}  // namespace qm::bench
