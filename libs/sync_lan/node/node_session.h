#pragma once

// A session with a paired device: entered in the node's session table by `register_session`,
// whichever side opened it, and carried by three tasks: the reader reports every message and
// ends the session, the writer sends what the program queues, the path watcher reports path
// changes and keeps a LAN-only node to the local network.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "runtime/task_fwd.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/node_error.h"
#include "sync_lan/p2p_transport.h"
#include "sync_protocol/noise/device_hello.h"
#include "sync_protocol/noise/session_handshake.h"

namespace qm::sync_lan {

// The messages a session's queue holds before a sender waits.
inline constexpr std::size_t kSessionQueueCapacity = 64;
// The longest a send waits for room in a device's queue.
inline constexpr std::chrono::milliseconds kSendLimit{30000};

// What the side that opened a session hands over.
struct SessionStart {
  std::unique_ptr<SendStream> send;
  // The paired device: the one dialed, or the one found for the caller's key.
  std::string device_id;
  // The device that dialed the connection (this computer's id on the dialing side).
  std::string initiator_id;
  std::string name;
  // The session's cipher states; it holds the other device's static key.
  sync_protocol::Session transport;
  std::shared_ptr<Connection> connection;
  // `relay_url_for_peer` of the device's relay.
  std::optional<std::string> relay_url;
  // `wake_handle_of` the device's info.
  std::optional<sync_protocol::WakeHandle> wake;
  std::unique_ptr<RecvStream> recv;
  std::shared_ptr<SyncNode> node;
  std::uint16_t version = 0;
};

// Enters the session in the table and starts its tasks, then reports SessionOpened. NotPaired
// (nothing closed: that is the caller's, with 1) unless both the key and the connection's
// endpoint id belong to `device_id`. When the device has a session already, the connection
// dialed by the device of the smaller id wins: a losing new one is closed with 0 and Ok is the
// result, a winning one (or one of the same initiator) replaces the old, which is closed with 0
// and not reported. A released node takes no session: its connection is closed with 0.
runtime::Task<std::expected<void, NodeError>> register_session(SessionStart start);

// Puts `message` into the device's session queue, waiting at most kSendLimit for room; it does
// not wait for delivery. NotConnected without a session or once its writer is gone; a queue
// that stays full closes the connection with 0 "not reading" (its reader then ends the session)
// and fails with TimedOut. The node is not held while the send waits.
runtime::Task<std::expected<void, NodeError>> exchange_with_timeout(std::shared_ptr<SyncNode> node,
                                                                   std::string device_id, sync::Message message);

}  // namespace qm::sync_lan
