#pragma once

// The joining side of a pairing: this computer dials a device that shows a pairing secret and
// runs the exchange as the Noise initiator. The answering side is pairing_answer.h.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/task_fwd.h"
#include "sync_lan/node/pairing_slot.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/node_error.h"
#include "sync_lan/p2p_transport.h"
#include "sync_protocol/pairing/pairing_handshake.h"

namespace qm::sync_lan {

// The device a join dials: as its last announcement gave it.
struct JoinTarget {
  std::string endpoint_id;
  std::vector<SocketAddress> direct_addresses;
  std::optional<std::string> relay_url;
};

// Why a join failed, and whether it got as far as a connection: a device never reached may be
// tried again with the same secret.
struct JoinFailure {
  NodeError error;
  bool connected = false;
};

// Dials a device that offers a pairing (`connect_device`): with `local_network_required` only
// local direct addresses are dialed and every path must stay local.
runtime::Task<std::expected<std::shared_ptr<Connection>, NodeError>> connect_for_pairing(std::shared_ptr<SyncNode> node,
                                                                                         JoinTarget target,
                                                                                         bool local_network_required);

// Dials the target (inside the local network for a typed code; for a link only when the node
// keeps to it) and pairs as the joiner. A failure after the connection closes it with the code
// of its error.
runtime::Task<std::expected<PairedDevice, JoinFailure>> join_pairing(std::shared_ptr<SyncNode> node, JoinTarget target,
                                                                    sync_protocol::PairingSecret secret);

// The exchange on an established connection: the stream opened, the first frame (the secret's
// kind byte, then the first message), each later frame one message, every wait 5 s. A pairing
// that ends on this side's last message stands only once the other side closes with 0.
runtime::Task<std::expected<PairedDevice, NodeError>> pair_as_joiner(std::weak_ptr<SyncNode> node,
                                                                    std::shared_ptr<Connection> connection,
                                                                    sync_protocol::PairingSecret secret);

// After this side's last message: ends the sending side and waits at most 5 s for the other side
// to close. Its close with code 0 is its acceptance; any other close, or none, is a failure: the
// other side did not keep this computer, so neither may keep it.
runtime::Task<std::expected<void, NodeError>> finish_pairing_stream(Connection& connection, SendStream& send);

}  // namespace qm::sync_lan
