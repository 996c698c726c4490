#pragma once

// The sync node's record, held by its own tasks and, through `SyncNodeOwner`, by the sync
// service, whose handle going releases it; and the small queries on it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/async_mutex.h"
#include "runtime/task_handle.h"
#include "runtime/channels_fwd.h"
#include "sync_lan/node/device_directory.h"
#include "sync_lan/node/node_event.h"
#include "sync_lan/node/node_reach.h"
#include "sync_lan/node/pairing_slot.h"
#include "sync_lan/p2p_transport.h"
#include "sync_protocol/noise/device_hello.h"
#include "sync_protocol/noise/noise_primitives.h"

namespace qm::sync_lan {

inline constexpr const char* kSyncAlpn = "quillmere/sync/1";
// The log target of the node's lines.
inline constexpr const char* kNodeLogTarget = "quillmere_sync_lan::node";
// Incoming connections handled at once; one more is refused at once.
inline constexpr int kIncomingConnectionLimit = 16;

// One paired device's live session.
struct SessionEntry {
  std::string initiator_id;  // the device that dialed the connection
  std::string name;
  std::shared_ptr<Connection> connection;
  // What the program sends the device goes here; the writer takes it out (64 messages).
  std::shared_ptr<runtime::BoundedSender<sync::Message>> queue;
  runtime::TaskHandle writer;
  runtime::TaskHandle reader;
  runtime::TaskHandle path_watcher;
  std::uint64_t generation = 0;
  std::uint16_t version = 0;

  // Stops the session's tasks.
  void stop_tasks() const;
};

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

  // The runtime the node's tasks run on and the transport its endpoint is bound on.
  runtime::Runtime* runtime = nullptr;
  P2pTransport* transport = nullptr;
  // The endpoint's 32-byte secret: its public key is the endpoint id. Wiped when the node goes.
  EndpointSecret endpoint_secret{};
  AddressFilter is_local = is_local_address;
  std::shared_ptr<const DeviceDirectory> directory = empty_device_directory();
  // Permits taken by the incoming connections being handled.
  std::shared_ptr<std::atomic<int>> incoming_in_use = std::make_shared<std::atomic<int>>(0);
  // The accept loop and the handlers of the incoming connections it admitted: release stops
  // them all, so that none keeps waiting on a connection (and holding the node) after it.
  std::mutex task_lock;
  runtime::TaskHandle accept_task;
  std::vector<runtime::TaskHandle> incoming_tasks;
  bool released = false;
  // Held while the endpoint is changed.
  runtime::AsyncMutex rebind_lock;

  // The live sessions by device id, at most one a device.
  std::mutex session_lock;
  std::map<std::string, SessionEntry> sessions;
  std::atomic<std::uint64_t> session_counter{0};
  // The sending end of the node's event channel (null: nobody listens). Set before the node
  // starts; each session's tasks send through a copy of their own, so that no task parked on a
  // full channel holds the node.
  std::unique_ptr<runtime::BoundedSender<NodeEvent>> events;

  SyncNode();
  SyncNode(const SyncNode&) = delete;
  SyncNode& operator=(const SyncNode&) = delete;
  // Released (if nobody did), then both secrets wiped.
  ~SyncNode();
};

// Stops the node: its accept loop and incoming handlers aborted, every session ended (tasks
// stopped, connection closed with 0, nothing reported), the endpoint closed in the background.
// The tasks let go of the node as they unwind; its memory goes with the last of them.
// Idempotent; later restarts start no tasks.
void release_sync_node(SyncNode& node);
// Closes `endpoint` on the node's runtime and waits there for the close to complete.
void close_in_background(SyncNode& node, std::shared_ptr<Endpoint> endpoint);

// The sync service's handle on the node. The node's own tasks hold the node itself, so what
// they wait on cannot keep it running: the last copy of this handle releases it.
class SyncNodeOwner {
 public:
  SyncNodeOwner() = default;
  explicit SyncNodeOwner(std::shared_ptr<SyncNode> node);

  const std::shared_ptr<SyncNode>& node() const;
  SyncNode* operator->() const { return node().get(); }
  explicit operator bool() const { return releaser_ != nullptr; }

 private:
  struct Releaser;
  std::shared_ptr<Releaser> releaser_;
};

// The device ids of the live sessions, in ascending byte order.
std::vector<std::string> connected_device_ids(SyncNode& node);
// Ends the device's session at once (its tasks stopped, its connection closed with 0); nothing
// is reported.
void drop_device_connection(SyncNode& node, const std::string& device_id);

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
