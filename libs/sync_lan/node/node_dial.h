#pragma once

// This computer dialing another device: `connect_device`, the dial every outgoing connection of
// the node starts with, and `dial_device`, one attempt to open a session with a paired device.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/task_fwd.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/node_error.h"
#include "sync_lan/p2p_transport.h"

namespace qm::sync_lan {

// The log target of the dials to paired devices.
inline constexpr const char* kDiscoveryLogTarget = "quillmere_sync_lan::discovery";
// The longest a dial may take, finding a path and the transport's handshake included.
inline constexpr std::chrono::milliseconds kConnectLimit{15000};

// Dials the device at `endpoint_id` with the sync protocol id. In local-only mode (`local_only`,
// or a node without a relay) only the direct addresses the node's filter accepts are dialed
// (LanOnly when none is), and every path of the connection must stay local (else closed with 3
// "lan only", LanOnly); otherwise every direct address and the device's relay when the node
// accepts it, else the node's own. TimedOut after 15 s; a failed dial is `connect_error`; a
// connection to another endpoint is closed with 4 "endpoint" (EndpointMismatch). An endpoint id
// that does not read, or is this computer's own, fails with Unreachable before any dial.
// Addresses with port 0 are never dialed. The node is not held while the dial waits.
runtime::Task<std::expected<std::shared_ptr<Connection>, NodeError>> connect_device(
    std::shared_ptr<SyncNode> node, std::vector<SocketAddress> direct, std::string endpoint_id,
    std::optional<std::string> relay_url, bool local_only);

struct DialRequest {
  std::string device_id;
  // The addresses the discovery found the device at.
  std::vector<SocketAddress> direct;
  std::shared_ptr<SyncNode> node;
};

struct DialResult {
  std::string device_id;
  // The device is no longer paired (or the other device no longer knows this computer).
  bool not_paired = false;
  // The other device itself refused with 1 "not paired": it no longer knows this computer. A
  // refusal of this computer's own checks (the device gone from the list, its key or endpoint
  // id stored for another device) is not one.
  bool refused_by_peer = false;
  bool operator==(const DialResult&) const = default;
};

// How a dial of a paired device ended, and whether a NotPaired came from this computer's own
// checks rather than from the other device.
struct PairedDialOutcome {
  std::expected<void, NodeError> outcome;
  bool checked_here = false;
};

// Opens a session with the paired device as the dialing side: its key and address from the
// node's directory (NotPaired when either is missing), the dial, the initiator's handshake and
// `register_session`. A failure after the connection closes it with the code that tells the
// other device why. Logs nothing; the node is held only between waits.
runtime::Task<PairedDialOutcome> connect_paired_device(std::shared_ptr<SyncNode> node, std::string device_id,
                                                       std::vector<SocketAddress> direct);

// One attempt to open a session with a paired device (`connect_paired_device`); a failure is
// logged at debug level and nothing is retried.
runtime::Task<DialResult> dial_device(DialRequest request);

}  // namespace qm::sync_lan
