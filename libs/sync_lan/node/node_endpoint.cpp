#include "sync_lan/node/node_endpoint.h"

#include <utility>

#include "base/expected_macros.h"
#include "base/log.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "runtime/timeout.h"
#include "sync_lan/node/node_session.h"
#include "sync_lan/node/pairing_answer.h"
#include "sync_lan/node/session_rules.h"
#include "sync_lan/stream_frame.h"
#include "sync_protocol/protocol_constants.h"

namespace qm::sync_lan {

namespace {

using Kind = NodeError::Kind;
using namespace std::chrono_literals;

// How long an incoming connection has to finish its handshake, then to open its stream and send
// its first frame.
constexpr std::chrono::milliseconds kIncomingStepLimit{5000};

// One of the node's incoming-connection permits, given back when the task holding it ends (or
// is dropped unstarted).
class Permit {
 public:
  explicit Permit(std::shared_ptr<std::atomic<int>> in_use) : in_use_(std::move(in_use)) {}
  Permit(Permit&& other) noexcept : in_use_(std::move(other.in_use_)) {}
  Permit& operator=(Permit&&) = delete;
  ~Permit() { give_back(); }

  void give_back() {
    if (in_use_) --*in_use_;
    in_use_.reset();
  }

 private:
  std::shared_ptr<std::atomic<int>> in_use_;
};

std::optional<std::uint16_t> first_ipv4_port(const std::vector<SocketAddress>& sockets) {
  for (const auto& socket : sockets)
    if (socket.ip.find(':') == std::string::npos) return socket.port;
  return std::nullopt;
}

std::optional<Permit> take_permit(SyncNode& node) {
  auto& in_use = *node.incoming_in_use;
  int now = in_use.load();
  do {
    if (now >= kIncomingConnectionLimit) return std::nullopt;
  } while (!in_use.compare_exchange_weak(now, now + 1));
  return Permit(node.incoming_in_use);
}

// The first stream is kept in `stream`, which outlives the answer: on a failure the connection is
// closed before its streams go, so the other device reads the close code rather than an ended
// stream.
runtime::Task<std::expected<Bytes, NodeError>> read_first_frame(Connection& connection, BiStream& stream) {
  auto accepted = co_await connection.accept_bi();
  if (!accepted) co_return std::unexpected(close_reason_error(accepted.error()));
  stream = std::move(*accepted);
  auto frame = co_await read_stream_frame(connection, *stream.recv);
  if (!frame) co_return std::unexpected(std::move(frame.error()));
  if (!*frame) co_return std::unexpected(NodeError::of(Kind::ConnectionClosed));
  co_return std::move(**frame);
}

// A direct connection inside the local network: from an address the filter accepts, on local
// paths only.
bool is_direct_and_local(const SyncNode& node, const Connection& connection) {
  auto from = connection.remote_address();
  return from && node.is_local(from->ip) && all_paths_local(node, connection);
}

// The directory's keys as the session handshake asks for them.
class DirectoryKeys final : public sync_protocol::PairedDevices {
 public:
  explicit DirectoryKeys(const DeviceDirectory& directory) : directory_(directory) {}
  std::optional<std::string> device_for_key(const sync_protocol::StaticKey& key) const override {
    return directory_.device_id_of_key(key);
  }

 private:
  const DeviceDirectory& directory_;
};

// A paired device opens a session: its handshake answered, the session registered. The permit
// goes back once the answer is written, so that live sessions do not count against the limit.
runtime::Task<std::expected<void, NodeError>> answer_session(std::shared_ptr<SyncNode> node,
                                                            std::shared_ptr<Connection> connection, BiStream& stream,
                                                            Bytes first_frame, Permit& permit) {
  if (is_lan_only(*node) && !is_direct_and_local(*node, *connection))
    co_return std::unexpected(NodeError::of(Kind::LanOnly));
  const auto directory = node->directory;
  auto device_id = directory->device_id_of_endpoint(connection->remote_endpoint_id().to_text());
  if (!device_id) co_return std::unexpected(NodeError::of(Kind::NotPaired));
  sync_protocol::Hello hello;
  hello.protocol = sync_protocol::kProtocolVersion;
  hello.min_protocol = sync_protocol::kMinProtocolVersion;
  hello.device = own_device_info(*node);
  const DirectoryKeys keys(*directory);
  auto accepted = sync_protocol::accept_session({node->private_key, node->public_key}, ByteView(first_frame).subspan(1), hello, keys,
                                                *device_id, node->random);
  if (!accepted) co_return std::unexpected(NodeError::of(accepted.error()));
  // The directory may have changed since the handshake looked.
  if (directory->device_id_of_key(accepted->session.peer_key) != *device_id)
    co_return std::unexpected(NodeError::of(Kind::NotPaired));
  const auto& peer = accepted->peer;
  auto version = agreed_version(peer.protocol, peer.min_protocol);
  if (!version) co_return std::unexpected(NodeError::of(Kind::NoCommonVersion));
  if (is_lan_only(*node) && !all_paths_local(*node, *connection))
    co_return std::unexpected(NodeError::of(Kind::LanOnly));
  QM_CO_TRY(co_await write_stream_frame_timed(*connection, *stream.send, accepted->reply));
  permit.give_back();
  SessionStart start;
  start.send = std::move(stream.send);
  start.device_id = *device_id;
  // The id the directory vouches for, not the one the hello claims: it settles which of two
  // crossing connections stays.
  start.initiator_id = *device_id;
  start.name = peer.device.name;
  start.transport = std::move(accepted->session);
  start.connection = connection;
  start.relay_url = relay_url_for_peer(*node, peer.device.relay_url);
  start.wake = wake_handle_of(peer.device);
  start.recv = std::move(stream.recv);
  start.node = node;
  start.version = *version;
  auto registering = register_session(std::move(start));
  co_return co_await std::move(registering);
}

runtime::Task<std::expected<void, NodeError>> answer_connection(std::shared_ptr<SyncNode> node,
                                                               std::shared_ptr<Connection> connection,
                                                               BiStream& stream, Permit& permit) {
  auto first = co_await runtime::with_timeout(kIncomingStepLimit, read_first_frame(*connection, stream));
  if (!first) co_return std::unexpected(NodeError::of(Kind::TimedOut));
  if (!*first) co_return std::unexpected(std::move(first->error()));
  auto& payload = **first;
  const std::uint8_t kind = payload.empty() ? 0 : payload[0];
  switch (kind) {
    case kFirstBytePairingCode:
      // A typed code is six digits: only a device in the same room may try it.
      if (!is_direct_and_local(*node, *connection)) co_return std::unexpected(NodeError::of(Kind::LanOnly));
      [[fallthrough]];
    case kFirstBytePairingLink:
      co_return co_await answer_pairing(node, connection, *stream.send, *stream.recv, std::move(payload));
    case kFirstByteSession: {
      auto answering = answer_session(node, connection, stream, std::move(payload), permit);
      co_return co_await std::move(answering);
    }
    default:
      co_return std::unexpected(NodeError::of(Kind::ConnectionClosed));
  }
}

runtime::Task<void> handle_incoming_connection(std::shared_ptr<SyncNode> node, std::unique_ptr<Incoming> incoming,
                                               Permit permit) {
  auto accepted = co_await runtime::with_timeout(kIncomingStepLimit, incoming->accept());
  if (!accepted) {
    log::get(kNodeLogTarget).debug("an incoming sync connection ended: {}", NodeError::of(Kind::TimedOut).text());
    co_return;
  }
  // A connection the gate turned away was closed by the transport with the gate's code. Its texts
  // are only made for a debug log: a burst of strangers ends here.
  if (!*accepted) {
    auto& lines = log::get(kNodeLogTarget);
    if (lines.should_log(log::Level::kDebug)) {
      lines.debug("an incoming sync connection ended: {}",
                  NodeError::of(Kind::Unreachable, accepted->error().text()).text());
    }
    co_return;
  }
  auto connection = std::move(**accepted);
  BiStream stream;
  auto outcome = co_await answer_connection(node, connection, stream, permit);
  if (outcome) co_return;
  const CloseCode code = close_code_of(outcome.error());
  (void)connection->close(code.code, code.reason);
  log::get(kNodeLogTarget).debug("an incoming sync connection ended: {}", outcome.error().text());
}

// The accept loop of one endpoint. It holds the node weakly; the node's release aborts it.
runtime::Task<void> run_node_task(std::weak_ptr<SyncNode> weak, std::shared_ptr<Endpoint> endpoint) {
  for (;;) {
    auto incoming = co_await endpoint->accept();
    if (!incoming) co_return;
    auto node = weak.lock();
    if (!node) co_return;
    auto permit = take_permit(*node);
    if (!permit) {
      incoming->refuse();
      continue;
    }
    auto handler = handle_incoming_connection(node, std::move(incoming), std::move(*permit));
    std::lock_guard lock(node->task_lock);
    // A released node starts nothing: the handler goes unstarted, its permit with it.
    if (node->released) co_return;
    std::erase_if(node->incoming_tasks, [](const runtime::TaskHandle& task) { return task.finished(); });
    node->incoming_tasks.push_back(runtime::spawn_abortable(*node->runtime, std::move(handler)));
  }
}

}  // namespace

bool gate_admits(SyncNode& node, std::string_view endpoint_id) {
  if (node.directory->device_id_of_endpoint(endpoint_id)) return true;
  std::lock_guard lock(node.pairing_lock);
  const auto& open = node.pairing_slot.open;
  return open && (!open->shown_code_withdrawn || open->link_code);
}

HookVerdict Gate::before_connect(const EndpointId&) const { return HookVerdict::allowed(); }

HookVerdict Gate::after_handshake(const EndpointId& remote, bool incoming) const {
  if (!incoming) return HookVerdict::allowed();
  auto held = node.lock();
  if (held && gate_admits(*held, remote.to_text())) return HookVerdict::allowed();
  return HookVerdict::rejected(kCloseNotPaired.code, std::string(kCloseNotPaired.reason));
}

ConnectionHook Gate::hook() const {
  return {[gate = *this](const EndpointId& remote) { return gate.before_connect(remote); },
          [gate = *this](const EndpointId& remote, bool incoming) { return gate.after_handshake(remote, incoming); }};
}

runtime::Task<std::expected<std::shared_ptr<Endpoint>, NodeError>> bind_endpoint(std::shared_ptr<SyncNode> node,
                                                                                RelayChoice relay,
                                                                                std::uint16_t port) {
  EndpointOptions options;
  options.secret = node->endpoint_secret;
  options.alpns = {kSyncAlpn};
  options.relay_url = std::move(relay);
  options.port = port;
  options.hook = Gate{node}.hook();
  auto bound = co_await node->transport->bind(std::move(options));
  if (!bound) co_return std::unexpected(NodeError::of(Kind::EndpointFailed, std::move(bound.error())));
  co_return std::move(*bound);
}

void spawn_node_tasks(const std::shared_ptr<SyncNode>& node) {
  std::shared_ptr<Endpoint> endpoint;
  {
    std::lock_guard lock(node->endpoint_lock);
    endpoint = node->endpoint;
  }
  runtime::TaskHandle replaced;
  {
    std::lock_guard lock(node->task_lock);
    // A restart that ends after the release: the endpoint it bound is closed as release closes
    // the one it finds.
    if (node->released) {
      close_in_background(*node, std::move(endpoint));
      return;
    }
    auto task = runtime::spawn_abortable(*node->runtime, run_node_task(node, std::move(endpoint)));
    replaced = std::exchange(node->accept_task, std::move(task));
  }
  replaced.abort();
}

runtime::Task<std::expected<void, NodeError>> start_sync_node(std::shared_ptr<SyncNode> node, RelayChoice relay) {
  auto guard = co_await node->rebind_lock.lock();
  std::shared_ptr<Endpoint> old;
  {
    std::lock_guard lock(node->endpoint_lock);
    old = node->endpoint;
  }
  const std::uint16_t port = old ? first_ipv4_port(old->sockets()).value_or(0) : 0;
  {
    std::lock_guard lock(node->task_lock);
    std::exchange(node->accept_task, {}).abort();
  }
  std::map<std::string, SessionEntry> ended;
  {
    std::lock_guard lock(node->session_lock);
    ended.swap(node->sessions);
  }
  for (auto& [id, entry] : ended) {
    entry.stop_tasks();
    if (entry.connection) (void)entry.connection->close(kClosedNormally.code, kClosedNormally.reason);
    if (!node->events) continue;
    // Named before the co_await (runtime/task.h).
    NodeEvent closed = SessionClosed{id};
    (void)co_await node->events->send(std::move(closed));
  }
  if (old && !old->is_closed()) co_await old->close();
  auto bound = co_await bind_endpoint(node, relay, port);
  if (!bound && port != 0) bound = co_await bind_endpoint(node, relay, 0);
  if (!bound) co_return std::unexpected(std::move(bound.error()));
  {
    std::lock_guard lock(node->endpoint_lock);
    node->endpoint = std::move(*bound);
  }
  {
    std::lock_guard lock(node->relay_lock);
    node->relay = std::move(relay);
  }
  spawn_node_tasks(node);
  co_return std::expected<void, NodeError>{};
}

std::uint16_t local_port_of(const std::vector<SocketAddress>& sockets) {
  return first_ipv4_port(sockets).value_or(sockets.empty() ? 0 : sockets.front().port);
}

std::uint16_t node_local_port(const SyncNode& node) {
  std::shared_ptr<Endpoint> endpoint;
  {
    std::lock_guard lock(node.endpoint_lock);
    endpoint = node.endpoint;
  }
  return endpoint ? local_port_of(endpoint->sockets()) : 0;
}

bool all_paths_local(const SyncNode& node, const Connection& connection) {
  return all_paths_local(node.is_local, connection);
}

bool all_paths_local(const AddressFilter& is_local, const Connection& connection) {
  const auto paths = connection.paths();
  if (paths.empty()) return false;
  for (const auto& path : paths)
    if (path.kind != TransportPath::Kind::Direct || !is_local(path.address.ip)) return false;
  return true;
}

}  // namespace qm::sync_lan
