#include "sync_lan/node/node_dial.h"

#include <algorithm>
#include <utility>

#include "base/expected_macros.h"
#include "base/log.h"
#include "runtime/task.h"
#include "runtime/timeout.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/node_reach.h"
#include "sync_lan/node/node_session.h"
#include "sync_lan/node/pairing_answer.h"
#include "sync_lan/node/session_rules.h"
#include "sync_lan/stream_frame.h"
#include "sync_protocol/noise/session_handshake.h"
#include "sync_protocol/protocol_constants.h"

namespace qm::sync_lan {

namespace {

using Kind = NodeError::Kind;

// How long the stream may take to open, and the answer to come after the first frame.
constexpr std::chrono::milliseconds kOpenStepLimit{5000};

// What a dial leaves to close when it fails after connecting: the connection, and its stream,
// which is dropped only after the close so that the other device reads the code rather than an
// ended stream.
struct Attempt {
  std::shared_ptr<Connection> connection;
  BiStream stream;
  // The outcome is this computer's own finding, not the other device's answer.
  bool checked_here = false;
};

sync_protocol::Hello own_hello(const SyncNode& node) {
  sync_protocol::Hello hello;
  hello.protocol = sync_protocol::kProtocolVersion;
  hello.min_protocol = sync_protocol::kMinProtocolVersion;
  hello.device = own_device_info(node);
  return hello;
}

// The first handshake message, for the device's key remembered at pairing.
std::expected<sync_protocol::OpenedSession, NodeError> start_handshake(const std::weak_ptr<SyncNode>& weak,
                                                                       const noise::Key& peer_key) {
  auto node = weak.lock();
  if (!node) return std::unexpected(NodeError::of(Kind::ConnectionClosed));
  auto opened = sync_protocol::open_session({node->private_key, node->public_key}, peer_key, own_hello(*node), node->random);
  if (!opened) return std::unexpected(NodeError::of(opened.error()));
  return std::move(*opened);
}

// The steps after the lookups: the node is taken from `weak` only between waits.
runtime::Task<std::expected<void, NodeError>> open_dialed_session(std::weak_ptr<SyncNode> weak,
                                                                 const DialRequest& request, Attempt& attempt) {
  auto node = weak.lock();
  if (!node) co_return std::unexpected(NodeError::of(Kind::ConnectionClosed));
  const auto directory = node->directory;
  attempt.checked_here = true;
  const auto peer_key = directory->public_key_of(request.device_id);
  if (!peer_key) co_return std::unexpected(NodeError::of(Kind::NotPaired));
  auto address = directory->address_of(request.device_id);
  if (!address) co_return std::unexpected(NodeError::of(Kind::NotPaired));
  attempt.checked_here = false;
  auto connecting = connect_device(std::move(node), request.direct, std::move(address->endpoint_id),
                                   std::move(address->relay_url), false);
  auto connected = co_await std::move(connecting);
  if (!connected) co_return std::unexpected(std::move(connected.error()));
  attempt.connection = std::move(*connected);
  auto& connection = *attempt.connection;

  auto stream = co_await runtime::with_timeout(kOpenStepLimit, connection.open_bi());
  if (!stream) co_return std::unexpected(NodeError::of(Kind::TimedOut));
  if (!*stream) co_return std::unexpected(close_reason_error(stream->error()));
  attempt.stream = std::move(**stream);

  auto opened = start_handshake(weak, *peer_key);
  if (!opened) co_return std::unexpected(std::move(opened.error()));
  Bytes first(1 + opened->message.size());
  first[0] = kFirstByteSession;
  std::copy(opened->message.begin(), opened->message.end(), first.begin() + 1);
  QM_CO_TRY(co_await write_stream_frame_timed(connection, *attempt.stream.send, first));

  auto answer = co_await runtime::with_timeout(kOpenStepLimit, read_stream_frame(connection, *attempt.stream.recv));
  if (!answer) co_return std::unexpected(NodeError::of(Kind::TimedOut));
  if (!*answer) co_return std::unexpected(std::move(answer->error()));
  // The other device ended the stream: its close code says why ("not paired", "version", ...).
  if (!**answer) co_return std::unexpected(close_reason_error(connection));
  auto finished = sync_protocol::finish_session_open(std::move(opened->pending), ***answer);
  if (!finished) co_return std::unexpected(NodeError::of(finished.error()));
  const auto& peer = finished->peer;
  const auto version = agreed_version(peer.protocol, peer.min_protocol);
  if (!version) co_return std::unexpected(NodeError::of(Kind::NoCommonVersion));

  auto held = weak.lock();
  if (!held) co_return std::unexpected(NodeError::of(Kind::ConnectionClosed));
  SessionStart start;
  start.send = std::move(attempt.stream.send);
  start.device_id = request.device_id;
  start.initiator_id = held->device_id;
  start.name = peer.device.name;
  start.transport = std::move(finished->session);
  start.connection = attempt.connection;
  start.relay_url = relay_url_for_peer(*held, peer.device.relay_url);
  start.wake = wake_handle_of(peer.device);
  start.recv = std::move(attempt.stream.recv);
  start.node = std::move(held);
  start.version = *version;
  auto registering = register_session(std::move(start));
  auto registered = co_await std::move(registering);
  // Its refusal is the node's own check of the key and endpoint id against the list.
  attempt.checked_here = !registered;
  co_return registered;
}

}  // namespace

runtime::Task<std::expected<std::shared_ptr<Connection>, NodeError>> connect_device(
    std::shared_ptr<SyncNode> node, std::vector<SocketAddress> direct, std::string endpoint_id,
    std::optional<std::string> relay_url, bool local_only) {
  const auto id = EndpointId::from_text(endpoint_id);
  if (!id) co_return std::unexpected(NodeError::of(Kind::Unreachable, "the device has no valid endpoint id"));
  std::shared_ptr<Endpoint> endpoint;
  {
    std::lock_guard lock(node->endpoint_lock);
    endpoint = node->endpoint;
  }
  if (!endpoint) co_return std::unexpected(NodeError::of(Kind::Unreachable, "the sync node has no endpoint"));
  // A device record naming this computer's own endpoint would have it dial itself.
  if (*id == endpoint->id())
    co_return std::unexpected(NodeError::of(Kind::Unreachable, "the endpoint id is this computer's own"));
  RelayChoice node_relay;
  {
    std::lock_guard lock(node->relay_lock);
    node_relay = node->relay;
  }
  const bool local = local_only || !node_relay;
  const auto device_relay = relay_url_for_peer(*node, relay_url);
  // No socket is reached at port 0.
  std::erase_if(direct, [](const SocketAddress& address) { return address.port == 0; });
  auto address = device_dial_address(*id, node_relay, local_only, device_relay, direct, node->is_local);
  if (!address) co_return std::unexpected(std::move(address.error()));
  const AddressFilter filter = node->is_local;
  // A dial waits up to 15 s: the node must be free to go meanwhile.
  node.reset();

  auto connected = co_await runtime::with_timeout(kConnectLimit, endpoint->connect(std::move(*address), kSyncAlpn));
  if (!connected) co_return std::unexpected(NodeError::of(Kind::TimedOut));
  if (!*connected) co_return std::unexpected(connect_error(connected->error()));
  auto connection = std::move(**connected);
  if (connection->remote_endpoint_id() != *id) {
    (void)connection->close(kCloseEndpoint.code, kCloseEndpoint.reason);
    co_return std::unexpected(NodeError::of(Kind::EndpointMismatch));
  }
  if (local && !all_paths_local(filter, *connection)) {
    (void)connection->close(kCloseLanOnly.code, kCloseLanOnly.reason);
    co_return std::unexpected(NodeError::of(Kind::LanOnly));
  }
  co_return connection;
}

runtime::Task<PairedDialOutcome> connect_paired_device(std::shared_ptr<SyncNode> node, std::string device_id,
                                                       std::vector<SocketAddress> direct) {
  const std::weak_ptr<SyncNode> weak = node;
  node.reset();
  const DialRequest request{std::move(device_id), std::move(direct), nullptr};
  Attempt attempt;
  auto opening = open_dialed_session(weak, request, attempt);
  auto outcome = co_await std::move(opening);
  if (!outcome && attempt.connection) {
    const CloseCode code = close_code_of(outcome.error());
    (void)attempt.connection->close(code.code, code.reason);
  }
  co_return PairedDialOutcome{std::move(outcome), attempt.checked_here};
}

runtime::Task<DialResult> dial_device(DialRequest request) {
  auto dialing = connect_paired_device(std::move(request.node), request.device_id, std::move(request.direct));
  auto dialed = co_await std::move(dialing);
  if (dialed.outcome) co_return DialResult{request.device_id, false, false};
  const auto& error = dialed.outcome.error();
  log::get(kDiscoveryLogTarget).debug("a paired device could not be reached: {}", error.text());
  const bool not_paired = error.kind == Kind::NotPaired;
  co_return DialResult{request.device_id, not_paired, not_paired && !dialed.checked_here};
}

}  // namespace qm::sync_lan
