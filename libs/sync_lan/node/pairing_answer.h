#pragma once

// The answering side of a pairing: another device dialed this computer while it offers a
// pairing, and named in its first frame which of the offer's secrets it uses.

#include <expected>
#include <memory>
#include <string_view>

#include "base/bytes.h"
#include "runtime/task_fwd.h"
#include "sync_lan/node/pairing_slot.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/node_error.h"
#include "sync_lan/p2p_transport.h"

namespace qm::sync_lan {

// The first byte of a connection's first frame: what the connection is for.
inline constexpr std::uint8_t kFirstByteSession = 1;
inline constexpr std::uint8_t kFirstBytePairingCode = 2;  // the six-digit code a person typed
inline constexpr std::uint8_t kFirstBytePairingLink = 3;  // the link code of a link or QR code

// Runs the pairing on `connection` for a first frame of kind 2 or 3 and ends the attempt at the
// node's pairing slot. An error outcome is for the caller to close the connection with
// (close_code_of): NotPaired when nothing of this kind is offered (nothing is written then),
// NoCommonVersion, TimedOut, LanOnly or EndpointMismatch as they happened, ConnectionClosed for
// every other failure. A successful exchange waits for the offer to keep the device (the slot's
// `kept_receiver`): kept, the connection is closed with 0 or let go after the last message; not
// kept, or its offer gone meanwhile, the outcome is ConnectionClosed (5 "failed" to the joiner).
runtime::Task<std::expected<void, NodeError>> answer_pairing(std::shared_ptr<SyncNode> node,
                                                            std::shared_ptr<Connection> connection,
                                                            SendStream& send, RecvStream& recv, Bytes first_frame);

// What the other device said about itself at the end of a pairing, checked: its endpoint id
// must be the connection's (else EndpointMismatch), and only a relay the node accepts is kept
// (none in LAN-only mode).
std::expected<PairedDevice, NodeError> accept_paired_device_info(const SyncNode& node,
                                                                 sync_protocol::DeviceInfo info,
                                                                 const noise::Key& public_key,
                                                                 std::string_view remote_endpoint_id);

}  // namespace qm::sync_lan
