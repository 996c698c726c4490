#pragma once

// The sync node's record, shared by the sync service and the node's own tasks, and the small
// queries on it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sync_lan/node/pairing_slot.h"
#include "sync_lan/p2p_transport.h"
#include "sync_protocol/noise/device_hello.h"
#include "sync_protocol/noise/noise_primitives.h"

namespace qm::sync_lan {

inline constexpr const char* kSyncAlpn = "quillmere/sync/1";

struct SyncNode {
  // This computer as the other devices know it.
  std::string device_id;
  sync_protocol::DeviceKind kind = sync_protocol::DeviceKind::Computer;
  std::string os;
  std::optional<sync_protocol::WakeHandle> wake;
  // The Noise static key pair of the sync identity.
  noise::Key private_key{};
  noise::Key public_key{};

  // The default relay server (a setting) and the configured ones: the relays a device may name.
  std::string default_relay_url;
  std::vector<std::string> relay_urls;

  mutable std::mutex name_lock;
  std::string name;

  // The relay the endpoint is homed on; none keeps the node to the local network.
  mutable std::mutex relay_lock;
  std::optional<std::string> relay;

  mutable std::mutex endpoint_lock;
  std::shared_ptr<Endpoint> endpoint;

  // Held only while a secret is taken or an attempt ends, never across a wait.
  std::mutex pairing_lock;
  PairingSlot pairing_slot;
  std::atomic<std::uint64_t> offer_counter{0};

  // Feeds the pairing exchange and the replacement secrets.
  noise::RandomSource random = noise::system_random;
};

// The text form of the node's endpoint id; empty while it has no endpoint.
std::string node_endpoint_id(const SyncNode& node);
// True while the node uses no relay.
bool is_lan_only(const SyncNode& node);
// This computer's DeviceInfo as the node knows it now (no relay in LAN-only mode).
sync_protocol::DeviceInfo own_device_info(const SyncNode& node);
// The relay of another device the node may dial it through: none in LAN-only mode, for no text
// or for a relay the node does not accept.
std::optional<std::string> relay_url_for_peer(const SyncNode& node, const std::optional<std::string>& relay_url);

}  // namespace qm::sync_lan
