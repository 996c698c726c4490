#include "platform/quic_transport/quic_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <sodium.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <fmt/format.h>

#include "base/check.h"
#include "platform/quic_transport/quic_tls.h"
#include "platform/quic_transport/relay_link.h"
#include "runtime/asio_context.h"
#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "runtime/waiters.h"

namespace qm::platform {

namespace {

using namespace sync_lan;
using runtime::Task;

constexpr std::size_t kCidLength = 18;
constexpr std::size_t kMaxDatagram = 65'536;
// Bytes a stream's writer may have handed over and not yet seen acknowledged.
constexpr std::uint64_t kSendBufferLimit = 1 << 20;
constexpr std::uint64_t kStreamWindow = 1 << 20;
constexpr std::uint64_t kConnectionWindow = 4 << 20;
// Streams the other side may have open at once, and of those how many may wait unaccepted:
// past that a new stream is refused (reset and stopped) with kStreamRefused.
constexpr std::uint64_t kStreamsAtOnce = 16;
constexpr std::size_t kUnacceptedStreams = 4;
constexpr std::uint64_t kStreamRefused = 0;
constexpr std::size_t kAcceptBacklog = 256;
// Packets one flush writes before it leaves the rest to the timer, so one busy connection does
// not hold the endpoint's lock for long.
constexpr int kPacketsPerFlush = 256;
constexpr const char kRefusedReason[] = "refused";
// How long a connection carried by a relay waits before it tries a direct address again.
constexpr ngtcp2_duration kMigrationRetry = 1000 * NGTCP2_MILLISECONDS;
constexpr ngtcp2_tstamp kNever = std::numeric_limits<ngtcp2_tstamp>::max();

// ngtcp2 knows a path by its two socket addresses. A path through a relay gets addresses of its
// own, IPv6 ones in a prefix that no network of ours uses (the node's filter calls them not
// local): index 0 is this side's end of every relay path, index n the n-th (relay, endpoint) pair
// this endpoint met. A datagram for such an address goes to the relay link instead of the socket.
constexpr std::array<std::uint8_t, 6> kRelayPrefix{0xfd, 0x15, 0x07, 0x0a, 0x51, 0x0b};
// The (relay, endpoint) pairs an endpoint keeps: past these a relay naming ever new senders gets
// its datagrams from them dropped.
constexpr std::size_t kRelayPeerLimit = 4096;

sockaddr_storage relay_sockaddr(std::uint32_t index) {
  sockaddr_storage storage{};
  auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(1);
  std::copy(kRelayPrefix.begin(), kRelayPrefix.end(), v6.sin6_addr.s6_addr);
  v6.sin6_addr.s6_addr[12] = static_cast<std::uint8_t>(index >> 24);
  v6.sin6_addr.s6_addr[13] = static_cast<std::uint8_t>(index >> 16);
  v6.sin6_addr.s6_addr[14] = static_cast<std::uint8_t>(index >> 8);
  v6.sin6_addr.s6_addr[15] = static_cast<std::uint8_t>(index);
  return storage;
}

std::optional<std::uint32_t> relay_index_of(const sockaddr* address) {
  if (!address || address->sa_family != AF_INET6) return std::nullopt;
  const auto& bytes = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
  if (!std::equal(kRelayPrefix.begin(), kRelayPrefix.end(), bytes)) return std::nullopt;
  return (std::uint32_t{bytes[12]} << 24) | (std::uint32_t{bytes[13]} << 16) | (std::uint32_t{bytes[14]} << 8) |
         bytes[15];
}
bool is_relay_sockaddr(const sockaddr_storage& address) {
  return relay_index_of(reinterpret_cast<const sockaddr*>(&address)).has_value();
}

ngtcp2_tstamp timestamp() {
  return static_cast<ngtcp2_tstamp>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::string cid_key(const std::uint8_t* data, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(data), length);
}
std::string cid_key(const ngtcp2_cid& cid) { return cid_key(cid.data, cid.datalen); }

SocketAddress socket_address_of(const sockaddr_storage& storage) {
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(storage);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof(text));
    return {text, ntohs(v4.sin_port)};
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(storage);
  inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof(text));
  return {text, ntohs(v6.sin6_port)};
}

std::optional<sockaddr_storage> ipv4_sockaddr(const SocketAddress& address) {
  sockaddr_storage storage{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
  v4.sin_family = AF_INET;
  v4.sin_port = htons(address.port);
  if (inet_pton(AF_INET, address.ip.c_str(), &v4.sin_addr) != 1) return std::nullopt;
  return storage;
}

CloseReason close_reason_of(const ngtcp2_connection_close_error& error) {
  std::string reason(reinterpret_cast<const char*>(error.reason), error.reason ? error.reasonlen : 0);
  switch (error.type) {
    case NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION:
      return {CloseReason::Kind::Application, error.error_code, std::move(reason)};
    case NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_TRANSPORT_IDLE_CLOSE:
      return {CloseReason::Kind::TimedOut, 0, {}};
    default:
      return {CloseReason::Kind::Transport, error.error_code, std::move(reason)};
  }
}

struct Core;
struct ConnState;

struct StreamState {
  std::int64_t id = -1;
  // What this side writes: chunks kept until the other side acknowledged them.
  std::deque<std::vector<std::uint8_t>> chunks;
  std::uint64_t chunks_base = 0;  // the stream offset of chunks.front()[0]
  std::uint64_t written = 0;      // bytes handed over by write()
  std::uint64_t sent = 0;         // of those, bytes ngtcp2 has taken into packets
  std::uint64_t acked = 0;
  bool fin_wanted = false;
  bool fin_sent = false;
  std::optional<std::uint64_t> reset_sent;
  std::optional<std::uint64_t> stop_arrived;
  // What the other side writes.
  std::deque<std::uint8_t> arrived;
  bool fin_arrived = false;
  std::optional<std::uint64_t> reset_arrived;
  bool stop_sent = false;
  bool closed = false;  // ngtcp2 is done with it

  bool wants_to_send() const {
    return !closed && !reset_sent && !stop_arrived && (sent < written || (fin_wanted && !fin_sent));
  }
};

// A pending incoming connection attempt: the client's first Initial packet, unanswered.
struct Attempt {
  sockaddr_storage from{};
  socklen_t from_length = 0;
  std::uint32_t version = 0;
  ngtcp2_cid dcid{};
  ngtcp2_cid scid{};
  std::vector<std::uint8_t> packet;
};

struct ConnState : std::enable_shared_from_this<ConnState> {
  explicit ConnState(Core& c, bool is_server) : core(&c), server(is_server) {}
  ~ConnState() {
    if (conn) ngtcp2_conn_del(conn);
    delete_tls_session(tls);
  }
  ConnState(const ConnState&) = delete;
  ConnState& operator=(const ConnState&) = delete;

  Core* core;
  bool server;
  ngtcp2_conn* conn = nullptr;
  gnutls_session_int* tls = nullptr;
  ngtcp2_crypto_conn_ref ref{};
  PeerCertificate peer;
  sockaddr_storage remote{};
  socklen_t remote_length = 0;
  SocketAddress remote_address;
  std::string alpn;
  bool completed = false;  // the handshake completed on this side
  bool confirmed = false;  // ... and the other side has it too (a client's connect waits for it)
  bool hook_pending = false;
  bool reset_received = false;
  std::optional<CloseReason> closed;
  std::vector<std::uint8_t> close_packet;  // sent again while the other side still sends
  ngtcp2_tstamp remove_at = 0;
  bool removed = false;
  std::map<std::int64_t, std::shared_ptr<StreamState>> streams;
  std::deque<std::shared_ptr<StreamState>> incoming;
  std::vector<std::int64_t> to_refuse;
  int handles = 0;
  bool handed_out = false;
  // The endpoint the relay named as the sender of the first packets: the certificate must be its.
  std::optional<EndpointId> relayed_from;
  // A dialer carried by a relay tries these direct addresses in turn until one answers.
  std::vector<sockaddr_storage> direct_candidates;
  std::size_t next_candidate = 0;
  bool migrating = false;
  ngtcp2_tstamp migrate_at = kNever;
  // Counts the changes of the connection's current path, for its path watches.
  std::uint64_t path_serial = 0;

  std::shared_ptr<StreamState> stream(std::int64_t id) const {
    auto found = streams.find(id);
    return found == streams.end() ? nullptr : found->second;
  }
  bool ready() const { return closed.has_value() || (server ? completed : confirmed); }
};

struct Core : std::enable_shared_from_this<Core> {
  Core(runtime::Runtime& r, QuicTransportOptions transport, EndpointOptions endpoint, std::shared_ptr<TlsIdentity> tls)
      : rt(r),
        options(std::move(transport)),
        own(std::move(endpoint)),
        id(endpoint_id_of_secret(own.secret)),
        identity(std::move(tls)),
        relay(own.relay_url),
        strand(asio::make_strand(runtime::io_context(r))),
        socket(strand),
        timer(strand) {
    randombytes_buf(reset_secret.data(), reset_secret.size());
  }

  runtime::Runtime& rt;
  QuicTransportOptions options;
  EndpointOptions own;
  EndpointId id;
  std::shared_ptr<TlsIdentity> identity;
  std::array<std::uint8_t, 32> reset_secret{};

  // Its lock guards everything below, ngtcp2's connections among them.
  runtime::Waiters waiters;
  std::optional<std::string> relay;
  bool closed = false;
  int fd = -1;
  sockaddr_storage local{};
  socklen_t local_length = 0;
  SocketAddress bound;
  std::map<std::string, std::shared_ptr<ConnState>> by_cid;
  std::vector<std::shared_ptr<ConnState>> conns;
  std::deque<Attempt> attempts;
  std::set<std::string> attempt_cids;
  // The relay links by URL (the home relay's and those of relays dialed through), and the
  // (relay, endpoint) pairs behind the relay addresses: pair n has index n + 1.
  std::map<std::string, std::unique_ptr<RelayLink>> links;
  std::vector<std::pair<std::string, EndpointId>> relay_peers;
  std::map<std::pair<std::string, EndpointId>, std::uint32_t> relay_indices;
  sockaddr_storage relay_local = relay_sockaddr(0);
  ngtcp2_tstamp armed_at = std::numeric_limits<ngtcp2_tstamp>::max();
  std::array<std::uint8_t, kMaxDatagram> buffer{};

  // Touched on the strand only.
  asio::strand<asio::io_context::executor_type> strand;
  asio::ip::udp::socket socket;
  asio::steady_timer timer;
  ngtcp2_tstamp timer_at = std::numeric_limits<ngtcp2_tstamp>::max();
  bool socket_closed = false;

  // --- under the lock ---------------------------------------------------------------------

  void send_datagram(const std::uint8_t* data, std::size_t length, const sockaddr* to, socklen_t to_length) {
    if (auto index = relay_index_of(to)) {
      if (*index == 0 || *index > relay_peers.size()) return;
      const auto& [url, id] = relay_peers[*index - 1];
      if (auto link = links.find(url); link != links.end()) link->second->send(id, std::span(data, length));
      return;
    }
    // A full socket buffer drops the datagram; QUIC sends it again.
    (void)::sendto(fd, data, length, MSG_DONTWAIT, to, to_length);
  }

  // The relay address of `id` behind the relay at `url`; none once kRelayPeerLimit pairs are known.
  std::optional<sockaddr_storage> relay_address(const std::string& url, const EndpointId& id) {
    if (auto known = relay_indices.find({url, id}); known != relay_indices.end()) return relay_sockaddr(known->second);
    if (relay_peers.size() >= kRelayPeerLimit) return std::nullopt;
    const auto index = static_cast<std::uint32_t>(relay_peers.size() + 1);
    relay_indices.emplace(std::pair(url, id), index);
    relay_peers.emplace_back(url, id);
    return relay_sockaddr(index);
  }
  std::optional<std::pair<std::string, EndpointId>> relay_peer_of(const sockaddr_storage& address) const {
    const auto index = relay_index_of(reinterpret_cast<const sockaddr*>(&address));
    if (!index || *index == 0 || *index > relay_peers.size()) return std::nullopt;
    return relay_peers[*index - 1];
  }

  // This side's end of a path to `remote`.
  ngtcp2_addr local_for(const sockaddr_storage& remote) {
    if (is_relay_sockaddr(remote)) return {reinterpret_cast<ngtcp2_sockaddr*>(&relay_local), sizeof(sockaddr_in6)};
    return {reinterpret_cast<ngtcp2_sockaddr*>(&local), local_length};
  }

  // The link to the relay at `url`, made when there is none.
  void ensure_link(const std::string& url) {
    if (closed || links.contains(url)) return;
    RelayLinkOptions link;
    link.url = url;
    link.secret = own.secret;
    link.trust_file = options.relay_trust_file;
    link.on_datagram = [weak = weak_from_this(), url](const EndpointId& from, std::span<const std::uint8_t> datagram) {
      auto core = weak.lock();
      if (!core) return;
      auto lock = core->waiters.lock();
      if (core->closed) return;
      const auto address = core->relay_address(url, from);
      if (address) core->on_datagram(datagram.data(), datagram.size(), *address, sizeof(sockaddr_in6));
    };
    links.emplace(url, std::make_unique<RelayLink>(std::move(link)));
    sodium_memzero(link.secret.data(), link.secret.size());
  }

  void refuse(const Attempt& attempt) {
    std::array<std::uint8_t, 1500> packet{};
    const auto n = ngtcp2_crypto_write_connection_close(
        packet.data(), packet.size(), attempt.version, &attempt.scid, &attempt.dcid, NGTCP2_CONNECTION_REFUSED,
        reinterpret_cast<const std::uint8_t*>(kRefusedReason), sizeof(kRefusedReason) - 1);
    if (n > 0)
      send_datagram(packet.data(), static_cast<std::size_t>(n), reinterpret_cast<const sockaddr*>(&attempt.from),
                    attempt.from_length);
  }

  void remove(ConnState& c) {
    if (c.removed) return;
    c.removed = true;
    std::erase_if(by_cid, [&c](const auto& entry) { return entry.second.get() == &c; });
    std::erase_if(conns, [&c](const auto& held) { return held.get() == &c; });
  }

  // Ends the connection's life in the endpoint after the closing period, during which the
  // other side's late packets still find it.
  void linger(ConnState& c) {
    const ngtcp2_duration pto = c.conn ? ngtcp2_conn_get_pto(c.conn) : 0;
    c.remove_at = timestamp() + 3 * pto;
  }

  void mark_closed(ConnState& c, CloseReason reason) {
    if (c.closed) return;
    c.closed = std::move(reason);
    c.incoming.clear();
    waiters.notify_all();
  }

  void close_with(ConnState& c, const ngtcp2_connection_close_error& error, CloseReason reason) {
    if (c.closed) return;
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    std::array<std::uint8_t, 1500> packet{};
    const auto n =
        ngtcp2_conn_write_connection_close(c.conn, &ps.path, &pi, packet.data(), packet.size(), &error, timestamp());
    if (n > 0) {
      c.close_packet.assign(packet.begin(), packet.begin() + n);
      send_datagram(c.close_packet.data(), c.close_packet.size(), ps.path.remote.addr, ps.path.remote.addrlen);
    }
    mark_closed(c, std::move(reason));
    linger(c);
    arm(c);
  }

  void close_application(ConnState& c, std::uint64_t code, std::string_view reason) {
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_default(&error);
    ngtcp2_connection_close_error_set_application_error(&error, code, reinterpret_cast<const std::uint8_t*>(reason.data()),
                                                        reason.size());
    close_with(c, error, {CloseReason::Kind::LocallyClosed, code, std::string(reason)});
  }

  void close_on_error(ConnState& c, int liberr) {
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_default(&error);
    std::string text = c.peer.failure;
    if (liberr == NGTCP2_ERR_CRYPTO) {
      ngtcp2_connection_close_error_set_transport_error_tls_alert(&error, ngtcp2_conn_get_tls_alert(c.conn), nullptr, 0);
      if (text.empty()) text = "the TLS handshake failed";
    } else {
      ngtcp2_connection_close_error_set_transport_error_liberr(&error, liberr, nullptr, 0);
      if (text.empty()) text = ngtcp2_strerror(liberr);
    }
    close_with(c, error, {CloseReason::Kind::LocallyClosed, error.error_code, std::move(text)});
  }

  // What read_pkt or handle_expiry answered, other than success.
  void on_failure(ConnState& c, int rv) {
    switch (rv) {
      case NGTCP2_ERR_DRAINING: {
        CloseReason reason{CloseReason::Kind::Reset, 0, {}};
        if (!c.reset_received) {
          ngtcp2_connection_close_error error;
          ngtcp2_conn_get_connection_close_error(c.conn, &error);
          reason = close_reason_of(error);
        }
        mark_closed(c, std::move(reason));
        linger(c);
        arm(c);
        return;
      }
      case NGTCP2_ERR_IDLE_CLOSE:
      case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
        mark_closed(c, {CloseReason::Kind::TimedOut, 0, {}});
        remove(c);
        return;
      case NGTCP2_ERR_DROP_CONN:
      case NGTCP2_ERR_RETRY:
        mark_closed(c, {CloseReason::Kind::LocallyClosed, 0, "dropped"});
        remove(c);
        return;
      default:
        close_on_error(c, rv);
    }
  }

  // Work that may not be done inside ngtcp2's callbacks, once read_pkt returned.
  void after_read(ConnState& c) {
    for (auto id : std::exchange(c.to_refuse, {})) ngtcp2_conn_shutdown_stream(c.conn, id, kStreamRefused);
    if (!c.hook_pending) return;
    c.hook_pending = false;
    // The gate decides before anything of the connection's own goes out.
    if (own.hook.after_handshake && c.peer.key) {
      auto verdict = own.hook.after_handshake(*c.peer.key, true);
      if (!verdict.allow) {
        close_application(c, verdict.code, verdict.reason);
        return;
      }
    }
    waiters.notify_all();
  }

  void read_packet(ConnState& c, const std::uint8_t* data, std::size_t length, const sockaddr_storage& from,
                   socklen_t from_length) {
    if (c.closed) {
      if (!c.close_packet.empty())
        send_datagram(c.close_packet.data(), c.close_packet.size(), reinterpret_cast<const sockaddr*>(&from),
                      from_length);
      return;
    }
    ngtcp2_path path{local_for(from),
                     {reinterpret_cast<ngtcp2_sockaddr*>(const_cast<sockaddr_storage*>(&from)), from_length},
                     nullptr};
    ngtcp2_pkt_info pi{};
    const int rv = ngtcp2_conn_read_pkt(c.conn, &path, &pi, data, length, timestamp());
    if (rv != 0 && rv != NGTCP2_ERR_DISCARD_PKT) {
      on_failure(c, rv);
      return;
    }
    after_read(c);
    note_path(c);
    flush(c);
  }

  void on_datagram(const std::uint8_t* data, std::size_t length, const sockaddr_storage& from, socklen_t from_length) {
    ngtcp2_version_cid vc{};
    if (ngtcp2_pkt_decode_version_cid(&vc, data, length, kCidLength) != 0) return;
    auto found = by_cid.find(cid_key(vc.dcid, vc.dcidlen));
    if (found != by_cid.end()) {
      auto held = found->second;
      read_packet(*held, data, length, from, from_length);
      return;
    }
    ngtcp2_pkt_hd hd{};
    if (ngtcp2_accept(&hd, data, length) != 0) return;
    Attempt attempt;
    attempt.from = from;
    attempt.from_length = from_length;
    attempt.version = hd.version;
    attempt.dcid = hd.dcid;
    attempt.scid = hd.scid;
    if (closed || attempts.size() >= kAcceptBacklog) {
      refuse(attempt);
      return;
    }
    // The client sends its first Initial again until answered.
    if (!attempt_cids.insert(cid_key(hd.dcid)).second) return;
    attempt.packet.assign(data, data + length);
    attempts.push_back(std::move(attempt));
    waiters.notify_all();
  }

  // Tells the path watches when ngtcp2 moved the connection to another path.
  void note_path(ConnState& c) {
    const ngtcp2_path* now = ngtcp2_conn_get_path(c.conn);
    const auto length = static_cast<socklen_t>(now->remote.addrlen);
    if (length == c.remote_length && std::memcmp(now->remote.addr, &c.remote, length) == 0) return;
    c.remote = {};
    std::memcpy(&c.remote, now->remote.addr, length);
    c.remote_length = length;
    c.remote_address = socket_address_of(c.remote);
    ++c.path_serial;
    waiters.notify_all();
  }

  // A dialer carried by a relay asks the next direct address to take the connection over: the
  // path is validated first, and ngtcp2 moves to it once it answers.
  void try_migrate(ConnState& c, ngtcp2_tstamp now) {
    if (c.server || c.closed || c.migrating || !c.confirmed || c.direct_candidates.empty() || c.migrate_at > now)
      return;
    if (!is_relay_sockaddr(c.remote)) {
      c.direct_candidates.clear();
      c.migrate_at = kNever;
      return;
    }
    auto& to = c.direct_candidates[c.next_candidate++ % c.direct_candidates.size()];
    ngtcp2_path path{{reinterpret_cast<ngtcp2_sockaddr*>(&local), local_length},
                     {reinterpret_cast<ngtcp2_sockaddr*>(&to), sizeof(sockaddr_in)},
                     nullptr};
    const int rv = ngtcp2_conn_initiate_migration(c.conn, &path, now);
    if (rv == 0) {
      c.migrating = true;
      c.migrate_at = kNever;
    } else {
      // No spare connection id yet (the other side sends them after the handshake), or a state
      // that lets no migration start: later.
      c.migrate_at = now + (rv == NGTCP2_ERR_CONN_ID_BLOCKED ? kMigrationRetry / 10 : kMigrationRetry);
    }
  }

  ngtcp2_tstamp next_wake(ConnState& c) const {
    if (c.closed) return c.remove_at;
    return std::min(ngtcp2_conn_get_expiry(c.conn), c.migrate_at);
  }

  void flush(ConnState& c) {
    if (c.closed || !c.conn) return;
    std::vector<std::shared_ptr<StreamState>> ready;
    for (const auto& [id, stream] : c.streams)
      if (stream->wants_to_send()) ready.push_back(stream);
    std::size_t next = 0;
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    std::array<std::uint8_t, 1500> packet{};
    const ngtcp2_tstamp now = timestamp();
    int packets = 0;
    for (; packets < kPacketsPerFlush; ++packets) {
      StreamState* s = nullptr;
      if (!ready.empty()) s = ready[next % ready.size()].get();
      std::array<ngtcp2_vec, 16> vecs{};
      std::size_t count = 0;
      std::uint64_t offered = 0;
      std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_NONE;
      if (s) {
        std::uint64_t at = s->chunks_base;
        for (auto& chunk : s->chunks) {
          if (count == vecs.size()) break;
          const std::uint64_t end = at + chunk.size();
          if (end > s->sent) {
            const std::size_t skip = s->sent > at ? static_cast<std::size_t>(s->sent - at) : 0;
            vecs[count++] = {chunk.data() + skip, chunk.size() - skip};
            offered += chunk.size() - skip;
          }
          at = end;
        }
        if (s->fin_wanted && s->sent + offered == s->written) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
      }
      ngtcp2_ssize consumed = -1;
      const auto n = ngtcp2_conn_writev_stream(c.conn, &ps.path, &pi, packet.data(), packet.size(), &consumed, flags,
                                               s ? s->id : -1, vecs.data(), count, now);
      if (n < 0) {
        if (s && (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR ||
                  n == NGTCP2_ERR_STREAM_NOT_FOUND)) {
          ready.erase(ready.begin() + static_cast<std::ptrdiff_t>(next % ready.size()));
          continue;
        }
        close_on_error(c, static_cast<int>(n));
        return;
      }
      if (s && consumed >= 0) {
        s->sent += static_cast<std::uint64_t>(consumed);
        if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && s->sent == s->written) s->fin_sent = true;
        if (!s->wants_to_send()) {
          ready.erase(ready.begin() + static_cast<std::ptrdiff_t>(next % ready.size()));
        } else {
          ++next;
        }
      }
      if (n == 0) break;
      send_datagram(packet.data(), static_cast<std::size_t>(n), ps.path.remote.addr, ps.path.remote.addrlen);
    }
    if (packets == kPacketsPerFlush) {
      arm_at(now);
    } else {
      arm(c);
    }
  }

  void arm(ConnState& c) {
    if (c.removed) return;
    arm_at(next_wake(c));
  }

  void arm_at(ngtcp2_tstamp at) {
    if (at >= armed_at) return;
    armed_at = at;
    asio::post(strand, [self = shared_from_this(), at] { self->set_timer(at); });
  }

  void on_expiry() {
    const ngtcp2_tstamp now = timestamp();
    auto live = conns;
    for (auto& c : live) {
      if (c->closed) {
        if (c->remove_at <= now) remove(*c);
        continue;
      }
      if (ngtcp2_conn_get_expiry(c->conn) <= now) {
        const int rv = ngtcp2_conn_handle_expiry(c->conn, now);
        if (rv != 0) {
          on_failure(*c, rv);
          continue;
        }
        note_path(*c);
      }
      try_migrate(*c, now);
      flush(*c);
    }
    ngtcp2_tstamp next = std::numeric_limits<ngtcp2_tstamp>::max();
    for (auto& c : conns) next = std::min(next, next_wake(*c));
    armed_at = std::numeric_limits<ngtcp2_tstamp>::max();
    arm_at(next);
  }

  // Refuses new attempts and closes every connection with code 0; the socket goes on the strand.
  void shut(std::optional<runtime::OneshotSender<bool>> done = std::nullopt) {
    if (!closed) {
      closed = true;
      for (const auto& attempt : attempts) refuse(attempt);
      attempts.clear();
      attempt_cids.clear();
      auto live = conns;
      for (auto& c : live) close_application(*c, 0, "");
      // The close packets above still go out: a link's queue is written before it sees the stop
      // only when it is quick, and the other side times out otherwise.
      for (auto& [url, link] : links) link->stop();
      waiters.notify_all();
    }
    asio::post(strand, [self = shared_from_this(), done = std::move(done)]() mutable {
      self->close_socket();
      if (done) (void)std::move(*done).send(true);
    });
  }

  // --- on the strand ----------------------------------------------------------------------

  void wait_readable() {
    if (socket_closed) return;
    socket.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const std::error_code& error) {
      if (error || self->socket_closed) return;
      {
        auto lock = self->waiters.lock();
        for (int i = 0; i < 64; ++i) {
          sockaddr_storage from{};
          socklen_t from_length = sizeof(from);
          const auto n = ::recvfrom(self->fd, self->buffer.data(), self->buffer.size(), MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&from), &from_length);
          if (n < 0) break;
          self->on_datagram(self->buffer.data(), static_cast<std::size_t>(n), from, from_length);
        }
      }
      self->wait_readable();
    });
  }

  void set_timer(ngtcp2_tstamp at) {
    if (socket_closed || at >= timer_at) return;
    timer_at = at;
    timer.expires_at(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(at)));
    timer.async_wait([self = shared_from_this()](const std::error_code& error) {
      if (error || self->socket_closed) return;
      self->timer_at = std::numeric_limits<ngtcp2_tstamp>::max();
      auto lock = self->waiters.lock();
      self->on_expiry();
    });
  }

  void close_socket() {
    if (socket_closed) return;
    socket_closed = true;
    std::error_code ignored;
    timer.cancel();
    socket.close(ignored);
  }
};

// --- ngtcp2's callbacks: called inside read_pkt, writev_stream and handle_expiry, under the lock

ConnState& state_of(void* user_data) { return *static_cast<ConnState*>(user_data); }

void random_bytes(std::uint8_t* dest, std::size_t length, const ngtcp2_rand_ctx*) { randombytes_buf(dest, length); }

int on_new_connection_id(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t length, void* user_data) {
  auto& c = state_of(user_data);
  randombytes_buf(cid->data, length);
  cid->datalen = length;
  if (ngtcp2_crypto_generate_stateless_reset_token(token, c.core->reset_secret.data(), c.core->reset_secret.size(),
                                                   cid) != 0)
    return NGTCP2_ERR_CALLBACK_FAILURE;
  c.core->by_cid[cid_key(*cid)] = c.shared_from_this();
  return 0;
}

int on_remove_connection_id(ngtcp2_conn*, const ngtcp2_cid* cid, void* user_data) {
  state_of(user_data).core->by_cid.erase(cid_key(*cid));
  return 0;
}

int on_handshake_completed(ngtcp2_conn*, void* user_data) {
  auto& c = state_of(user_data);
  if (!c.peer.key) return NGTCP2_ERR_CALLBACK_FAILURE;
  // A relay that hands one endpoint's packets to another, or names the wrong sender, meets the
  // certificate here.
  if (c.relayed_from && *c.relayed_from != *c.peer.key) {
    c.peer.failure = "the relay named another endpoint than the one that answered";
    return NGTCP2_ERR_CALLBACK_FAILURE;
  }
  c.completed = true;
  c.alpn = negotiated_alpn(c.tls);
  if (c.server) c.hook_pending = true;
  return 0;
}

int on_handshake_confirmed(ngtcp2_conn*, void* user_data) {
  auto& c = state_of(user_data);
  c.confirmed = true;
  c.core->waiters.notify_all();
  return 0;
}

int on_stream_open(ngtcp2_conn*, std::int64_t id, void* user_data) {
  auto& c = state_of(user_data);
  if (!ngtcp2_is_bidi_stream(id)) return 0;
  auto stream = std::make_shared<StreamState>();
  stream->id = id;
  c.streams[id] = stream;
  if (c.incoming.size() >= kUnacceptedStreams || c.closed) {
    stream->reset_sent = kStreamRefused;
    stream->stop_sent = true;
    c.to_refuse.push_back(id);
    return 0;
  }
  c.incoming.push_back(std::move(stream));
  c.core->waiters.notify_all();
  return 0;
}

int on_stream_data(ngtcp2_conn* conn, std::uint32_t flags, std::int64_t id, std::uint64_t, const std::uint8_t* data,
                   std::size_t length, void* user_data, void*) {
  auto& c = state_of(user_data);
  auto stream = c.stream(id);
  if (!stream || stream->stop_sent) {
    // Nobody reads it: the credit goes back at once.
    ngtcp2_conn_extend_max_stream_offset(conn, id, length);
    ngtcp2_conn_extend_max_offset(conn, length);
    return 0;
  }
  stream->arrived.insert(stream->arrived.end(), data, data + length);
  if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) stream->fin_arrived = true;
  c.core->waiters.notify_all();
  return 0;
}

int on_acked(ngtcp2_conn*, std::int64_t id, std::uint64_t offset, std::uint64_t length, void* user_data, void*) {
  auto& c = state_of(user_data);
  auto stream = c.stream(id);
  if (!stream) return 0;
  stream->acked = std::max(stream->acked, offset + length);
  while (!stream->chunks.empty() && stream->chunks_base + stream->chunks.front().size() <= stream->acked) {
    stream->chunks_base += stream->chunks.front().size();
    stream->chunks.pop_front();
  }
  c.core->waiters.notify_all();
  return 0;
}

int on_stream_close(ngtcp2_conn* conn, std::uint32_t, std::int64_t id, std::uint64_t, void* user_data, void*) {
  auto& c = state_of(user_data);
  if (auto stream = c.stream(id)) {
    stream->closed = true;
    stream->chunks.clear();
    c.streams.erase(id);
  }
  if (ngtcp2_is_bidi_stream(id) && !ngtcp2_conn_is_local_stream(conn, id)) ngtcp2_conn_extend_max_streams_bidi(conn, 1);
  c.core->waiters.notify_all();
  return 0;
}

int on_stream_reset(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t code, void* user_data, void*) {
  auto& c = state_of(user_data);
  if (auto stream = c.stream(id)) stream->reset_arrived = code;
  c.core->waiters.notify_all();
  return 0;
}

int on_stop_sending(ngtcp2_conn*, std::int64_t id, std::uint64_t code, void* user_data, void*) {
  auto& c = state_of(user_data);
  if (auto stream = c.stream(id)) stream->stop_arrived = code;
  c.core->waiters.notify_all();
  return 0;
}

int on_streams_extended(ngtcp2_conn*, std::uint64_t, void* user_data) {
  state_of(user_data).core->waiters.notify_all();
  return 0;
}

int on_path_validation(ngtcp2_conn*, std::uint32_t, const ngtcp2_path* path, ngtcp2_path_validation_result result,
                       void* user_data) {
  auto& c = state_of(user_data);
  if (!c.server && c.migrating) {
    c.migrating = false;
    const bool direct = !relay_index_of(reinterpret_cast<const sockaddr*>(path->remote.addr));
    if (result == NGTCP2_PATH_VALIDATION_RESULT_SUCCESS && direct) {
      c.direct_candidates.clear();
      c.migrate_at = kNever;
    } else {
      c.migrate_at = timestamp() + kMigrationRetry;
    }
  }
  c.core->waiters.notify_all();
  return 0;
}

int on_stateless_reset(ngtcp2_conn*, const ngtcp2_pkt_stateless_reset*, void* user_data) {
  state_of(user_data).reset_received = true;
  return 0;
}

ngtcp2_conn* conn_of_ref(ngtcp2_crypto_conn_ref* ref) { return static_cast<ConnState*>(ref->user_data)->conn; }

ngtcp2_callbacks callbacks_for(bool server) {
  ngtcp2_callbacks callbacks{};
  if (server) {
    callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  } else {
    callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
    callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
  }
  callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
  callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
  callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
  callbacks.update_key = ngtcp2_crypto_update_key_cb;
  callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  callbacks.rand = random_bytes;
  callbacks.get_new_connection_id = on_new_connection_id;
  callbacks.remove_connection_id = on_remove_connection_id;
  callbacks.handshake_completed = on_handshake_completed;
  callbacks.handshake_confirmed = on_handshake_confirmed;
  callbacks.stream_open = on_stream_open;
  callbacks.recv_stream_data = on_stream_data;
  callbacks.acked_stream_data_offset = on_acked;
  callbacks.stream_close = on_stream_close;
  callbacks.stream_reset = on_stream_reset;
  callbacks.stream_stop_sending = on_stop_sending;
  callbacks.extend_max_local_streams_bidi = on_streams_extended;
  callbacks.recv_stateless_reset = on_stateless_reset;
  callbacks.path_validation = on_path_validation;
  return callbacks;
}

void settings_for(const Core& core, ngtcp2_settings& settings, ngtcp2_transport_params& params) {
  ngtcp2_settings_default(&settings);
  settings.initial_ts = timestamp();
  settings.cc_algo = NGTCP2_CC_ALGO_CUBIC;
  settings.max_stream_window = 6 * kStreamWindow;
  settings.max_window = 6 * kConnectionWindow;
  settings.handshake_timeout =
      static_cast<ngtcp2_duration>(core.options.handshake_timeout.count()) * NGTCP2_MILLISECONDS;
  ngtcp2_transport_params_default(&params);
  params.initial_max_stream_data_bidi_local = kStreamWindow;
  params.initial_max_stream_data_bidi_remote = kStreamWindow;
  params.initial_max_data = kConnectionWindow;
  params.initial_max_streams_bidi = kStreamsAtOnce;
  params.initial_max_streams_uni = 0;
  params.max_idle_timeout = static_cast<ngtcp2_duration>(core.options.idle_timeout.count()) * NGTCP2_MILLISECONDS;
}

// Makes a connection's ngtcp2 and TLS state (under the lock). For a server, `attempt` is the
// client's first Initial.
std::expected<std::shared_ptr<ConnState>, std::string> new_connection(Core& core, const sockaddr_storage& remote,
                                                                      socklen_t remote_length, const Attempt* attempt,
                                                                      const std::string& alpn) {
  const bool server = attempt != nullptr;
  auto c = std::make_shared<ConnState>(core, server);
  c->remote = remote;
  c->remote_length = remote_length;
  c->remote_address = socket_address_of(remote);
  if (auto peer = core.relay_peer_of(remote)) c->relayed_from = peer->second;
  c->ref.get_conn = conn_of_ref;
  c->ref.user_data = c.get();
  auto tls = make_tls_session(core.identity, server, server ? core.own.alpns : std::vector<std::string>{alpn}, &c->ref,
                              &c->peer);
  if (!tls) return std::unexpected(tls.error());
  c->tls = *tls;

  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  settings_for(core, settings, params);
  ngtcp2_cid scid{};
  scid.datalen = kCidLength;
  randombytes_buf(scid.data, scid.datalen);
  ngtcp2_path path{core.local_for(c->remote), {reinterpret_cast<ngtcp2_sockaddr*>(&c->remote), c->remote_length},
                   nullptr};
  const auto callbacks = callbacks_for(server);
  int rv = 0;
  if (server) {
    params.original_dcid = attempt->dcid;
    params.stateless_reset_token_present = 1;
    ngtcp2_crypto_generate_stateless_reset_token(params.stateless_reset_token, core.reset_secret.data(),
                                                 core.reset_secret.size(), &scid);
    rv = ngtcp2_conn_server_new(&c->conn, &attempt->scid, &scid, &path, attempt->version, &callbacks, &settings,
                                &params, nullptr, c.get());
  } else {
    ngtcp2_cid dcid{};
    dcid.datalen = kCidLength;
    randombytes_buf(dcid.data, dcid.datalen);
    rv = ngtcp2_conn_client_new(&c->conn, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &callbacks, &settings, &params,
                                nullptr, c.get());
  }
  if (rv != 0) return std::unexpected(fmt::format("the QUIC connection could not be made: {}", ngtcp2_strerror(rv)));
  ngtcp2_conn_set_tls_native_handle(c->conn, c->tls);
  core.by_cid[cid_key(scid)] = c;
  if (server) core.by_cid[cid_key(attempt->dcid)] = c;
  core.conns.push_back(c);
  return c;
}

template <typename Ready>
Task<void> until(Core& core, Ready ready) {
  for (;;) {
    bool ok = false;
    auto check = [&ready, &ok](std::uint64_t) { return ok = ready(); };
    co_await core.waiters.wait(std::move(check));
    if (ok) co_return;
  }
}

StreamError lost(const ConnState& c) { return {StreamError::Kind::ConnectionLost, 0, c.closed}; }

// A connection's handles: when the last of them goes, the connection closes with code 0.
class Handle {
 public:
  Handle(std::shared_ptr<Core> core, std::shared_ptr<ConnState> c) : core_(std::move(core)), c_(std::move(c)) {
    auto lock = core_->waiters.lock();
    ++c_->handles;
  }
  ~Handle() {
    auto lock = core_->waiters.lock();
    if (--c_->handles == 0) core_->close_application(*c_, 0, "");
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

 protected:
  std::shared_ptr<Core> core_;
  std::shared_ptr<ConnState> c_;
};

class QuicSendStream final : public SendStream, Handle {
 public:
  QuicSendStream(std::shared_ptr<Core> core, std::shared_ptr<ConnState> c, std::shared_ptr<StreamState> s)
      : Handle(std::move(core), std::move(c)), s_(std::move(s)) {}
  ~QuicSendStream() override {
    auto lock = core_->waiters.lock();
    if (!s_->fin_wanted && !s_->reset_sent && !c_->closed) {
      s_->fin_wanted = true;
      core_->flush(*c_);
    }
  }

  Task<std::expected<std::size_t, StreamError>> write(std::span<const std::uint8_t> bytes) override {
    for (;;) {
      {
        auto lock = core_->waiters.lock();
        if (auto refused = refusal()) co_return std::unexpected(std::move(*refused));
        if (bytes.empty()) co_return 0;
        const std::uint64_t unacked = s_->written - s_->acked;
        if (unacked < kSendBufferLimit) {
          const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kSendBufferLimit - unacked, bytes.size()));
          s_->chunks.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
          s_->written += n;
          core_->flush(*c_);
          co_return n;
        }
      }
      auto ready = [this] { return refusal().has_value() || s_->written - s_->acked < kSendBufferLimit; };
      co_await until(*core_, ready);
    }
  }

  std::expected<void, StreamError> finish() override {
    auto lock = core_->waiters.lock();
    if (auto refused = refusal()) return std::unexpected(std::move(*refused));
    s_->fin_wanted = true;
    core_->flush(*c_);
    return {};
  }

  void reset(std::uint64_t code) override {
    auto lock = core_->waiters.lock();
    if (s_->reset_sent || c_->closed) return;
    s_->reset_sent = code;
    if (!s_->closed) ngtcp2_conn_shutdown_stream_write(c_->conn, s_->id, code);
    core_->flush(*c_);
  }

 private:
  std::optional<StreamError> refusal() const {
    if (c_->closed) return lost(*c_);
    if (s_->fin_wanted || s_->reset_sent) return StreamError{StreamError::Kind::ClosedStream, 0, std::nullopt};
    if (s_->stop_arrived) return StreamError{StreamError::Kind::Stopped, *s_->stop_arrived, std::nullopt};
    return std::nullopt;
  }

  std::shared_ptr<StreamState> s_;
};

class QuicRecvStream final : public RecvStream, Handle {
 public:
  QuicRecvStream(std::shared_ptr<Core> core, std::shared_ptr<ConnState> c, std::shared_ptr<StreamState> s)
      : Handle(std::move(core), std::move(c)), s_(std::move(s)) {}
  ~QuicRecvStream() override {
    if (!s_->fin_arrived && !s_->reset_arrived) stop(0);
  }

  Task<std::expected<std::size_t, StreamError>> read(std::span<std::uint8_t> into) override {
    for (;;) {
      {
        auto lock = core_->waiters.lock();
        if (c_->closed) co_return std::unexpected(lost(*c_));
        if (s_->stop_sent) co_return std::unexpected(StreamError{StreamError::Kind::ClosedStream, 0, std::nullopt});
        if (!s_->arrived.empty()) {
          const std::size_t n = std::min(into.size(), s_->arrived.size());
          std::copy_n(s_->arrived.begin(), n, into.begin());
          s_->arrived.erase(s_->arrived.begin(), s_->arrived.begin() + static_cast<std::ptrdiff_t>(n));
          give_credit(n);
          co_return n;
        }
        if (s_->reset_arrived)
          co_return std::unexpected(StreamError{StreamError::Kind::Reset, *s_->reset_arrived, std::nullopt});
        if (s_->fin_arrived) co_return 0;
      }
      auto ready = [this] {
        return c_->closed || s_->stop_sent || !s_->arrived.empty() || s_->reset_arrived || s_->fin_arrived;
      };
      co_await until(*core_, ready);
    }
  }

  void stop(std::uint64_t code) override {
    auto lock = core_->waiters.lock();
    if (s_->stop_sent || c_->closed) return;
    s_->stop_sent = true;
    const std::size_t dropped = s_->arrived.size();
    s_->arrived.clear();
    if (!s_->closed) ngtcp2_conn_shutdown_stream_read(c_->conn, s_->id, code);
    give_credit(dropped);
  }

 private:
  void give_credit(std::size_t n) {
    if (n == 0 || c_->closed) return;
    if (!s_->closed) ngtcp2_conn_extend_max_stream_offset(c_->conn, s_->id, n);
    ngtcp2_conn_extend_max_offset(c_->conn, n);
    core_->flush(*c_);
  }

  std::shared_ptr<StreamState> s_;
};

BiStream make_bi(const std::shared_ptr<Core>& core, const std::shared_ptr<ConnState>& c,
                 const std::shared_ptr<StreamState>& s) {
  return {std::make_unique<QuicSendStream>(core, c, s), std::make_unique<QuicRecvStream>(core, c, s)};
}

// The connection's one current path, under the lock: none once it closed.
std::vector<TransportPath> current_paths(const Core& core, const ConnState& c) {
  if (c.closed) return {};
  if (auto peer = core.relay_peer_of(c.remote)) return {{TransportPath::Kind::Relay, {}, peer->first}};
  return {{TransportPath::Kind::Direct, c.remote_address, {}}};
}

// A connection has one current path; a notice comes each time it changes (a relayed connection
// moving to a direct address), with `missed` when more than one change came since the last.
class QuicPathWatch final : public PathWatch {
 public:
  QuicPathWatch(std::shared_ptr<Core> core, std::shared_ptr<ConnState> c) : core_(std::move(core)), c_(std::move(c)) {
    auto lock = core_->waiters.lock();
    seen_ = c_->path_serial;
  }
  Task<std::optional<PathNotice>> next() override {
    auto ready = [this] { return c_->closed.has_value() || c_->path_serial != seen_; };
    co_await until(*core_, ready);
    auto lock = core_->waiters.lock();
    if (c_->closed) co_return std::nullopt;
    PathNotice notice{c_->path_serial - seen_ > 1, current_paths(*core_, *c_)};
    seen_ = c_->path_serial;
    co_return notice;
  }

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<ConnState> c_;
  std::uint64_t seen_ = 0;
};

class QuicConnection final : public Connection, Handle {
 public:
  QuicConnection(std::shared_ptr<Core> core, std::shared_ptr<ConnState> c) : Handle(std::move(core), std::move(c)) {}

  EndpointId remote_endpoint_id() const override {
    auto lock = core_->waiters.lock();
    return c_->peer.key.value_or(EndpointId{});
  }
  std::string alpn() const override {
    auto lock = core_->waiters.lock();
    return c_->alpn;
  }
  std::optional<SocketAddress> remote_address() const override {
    auto lock = core_->waiters.lock();
    if (is_relay_sockaddr(c_->remote)) return std::nullopt;
    return c_->remote_address;
  }

  Task<std::expected<BiStream, CloseReason>> open_bi() override {
    for (;;) {
      std::shared_ptr<StreamState> opened;
      {
        auto lock = core_->waiters.lock();
        if (c_->closed) co_return std::unexpected(*c_->closed);
        std::int64_t id = -1;
        const int rv = ngtcp2_conn_open_bidi_stream(c_->conn, &id, nullptr);
        if (rv == 0) {
          opened = std::make_shared<StreamState>();
          opened->id = id;
          c_->streams[id] = opened;
        } else if (rv != NGTCP2_ERR_STREAM_ID_BLOCKED) {
          core_->close_on_error(*c_, rv);
          co_return std::unexpected(*c_->closed);
        }
      }
      if (opened) co_return make_bi(core_, c_, opened);
      // The other side allows no more streams at once until one of those open closes.
      auto ready = [this] { return c_->closed.has_value() || ngtcp2_conn_get_streams_bidi_left(c_->conn) > 0; };
      co_await until(*core_, ready);
    }
  }

  Task<std::expected<BiStream, CloseReason>> accept_bi() override {
    auto ready = [this] { return c_->closed.has_value() || !c_->incoming.empty(); };
    co_await until(*core_, ready);
    std::shared_ptr<StreamState> taken;
    {
      auto lock = core_->waiters.lock();
      if (c_->closed) co_return std::unexpected(*c_->closed);
      taken = std::move(c_->incoming.front());
      c_->incoming.pop_front();
    }
    co_return make_bi(core_, c_, taken);
  }

  std::expected<void, CloseReason> close(std::uint64_t code, std::string_view reason) override {
    auto lock = core_->waiters.lock();
    if (c_->closed) return std::unexpected(*c_->closed);
    core_->close_application(*c_, code, reason);
    return {};
  }
  std::optional<CloseReason> close_reason() const override {
    auto lock = core_->waiters.lock();
    return c_->closed;
  }
  Task<CloseReason> closed() override {
    auto ready = [this] { return c_->closed.has_value(); };
    co_await until(*core_, ready);
    auto lock = core_->waiters.lock();
    co_return *c_->closed;
  }

  std::vector<TransportPath> paths() const override {
    auto lock = core_->waiters.lock();
    return current_paths(*core_, *c_);
  }
  std::unique_ptr<PathWatch> watch_paths() override { return std::make_unique<QuicPathWatch>(core_, c_); }
};

ConnectError connect_failure(const EndpointId& id, std::string cause, std::optional<CloseReason> connection = {}) {
  return {{{fmt::format("failed to connect to {}", id.to_text()), std::nullopt}, {std::move(cause), std::move(connection)}}};
}

// Why a connection that never became ready failed, as connect and accept tell it.
ConnectError handshake_failure(const EndpointId& id, const ConnState& c) {
  const auto& reason = *c.closed;
  if (reason.kind == CloseReason::Kind::Transport && reason.code == kConnectionRefused)
    return connect_failure(id, "the connection was refused", reason);
  if (reason.kind == CloseReason::Kind::TimedOut) return connect_failure(id, "timed out", reason);
  if (reason.kind == CloseReason::Kind::LocallyClosed && !reason.reason.empty())
    return connect_failure(id, reason.reason, reason);
  return connect_failure(id, "closed by peer", reason);
}

// Closes a connection nobody took: a connect or an accept abandoned before it ended.
struct Unclaimed {
  std::shared_ptr<Core> core;
  std::shared_ptr<ConnState> c;
  ~Unclaimed() {
    if (!c) return;
    auto lock = core->waiters.lock();
    if (!c->handed_out) core->close_application(*c, 0, "");
  }
};

class QuicIncoming final : public Incoming {
 public:
  QuicIncoming(std::shared_ptr<Core> core, Attempt attempt) : core_(std::move(core)), attempt_(std::move(attempt)) {}
  ~QuicIncoming() override { refuse(); }

  std::optional<SocketAddress> remote_address() const override {
    if (is_relay_sockaddr(attempt_.from)) return std::nullopt;
    return socket_address_of(attempt_.from);
  }

  Task<std::expected<std::shared_ptr<Connection>, ConnectError>> accept() override {
    Unclaimed unclaimed{core_, nullptr};
    {
      auto lock = core_->waiters.lock();
      if (answered_ || core_->closed) {
        answer_refused();
        co_return std::unexpected(ConnectError{{{"the endpoint is closed", std::nullopt}}});
      }
      answered_ = true;
      core_->attempt_cids.erase(cid_key(attempt_.dcid));
      auto made = new_connection(*core_, attempt_.from, attempt_.from_length, &attempt_, {});
      if (!made) co_return std::unexpected(ConnectError{{{made.error(), std::nullopt}}});
      unclaimed.c = *made;
      core_->read_packet(*unclaimed.c, attempt_.packet.data(), attempt_.packet.size(), attempt_.from,
                         attempt_.from_length);
    }
    auto c = unclaimed.c;
    auto ready = [&c] { return c->closed.has_value() || (c->completed && !c->hook_pending); };
    co_await until(*core_, ready);
    std::shared_ptr<Connection> connection;
    {
      auto lock = core_->waiters.lock();
      if (c->closed) {
        const auto remote = c->peer.key.value_or(EndpointId{});
        if (c->closed->kind == CloseReason::Kind::LocallyClosed && c->completed)
          co_return std::unexpected(
              ConnectError{{{"the connection hook rejected the connection", *c->closed}}});
        auto failure = handshake_failure(remote, *c);
        failure.chain.erase(failure.chain.begin());
        co_return std::unexpected(std::move(failure));
      }
      c->handed_out = true;
    }
    connection = std::make_shared<QuicConnection>(core_, c);
    co_return connection;
  }

  void refuse() override {
    auto lock = core_->waiters.lock();
    answer_refused();
  }

 private:
  void answer_refused() {
    if (answered_) return;
    answered_ = true;
    core_->attempt_cids.erase(cid_key(attempt_.dcid));
    core_->refuse(attempt_);
  }

  std::shared_ptr<Core> core_;
  Attempt attempt_;
  bool answered_ = false;
};

class QuicEndpoint final : public Endpoint {
 public:
  explicit QuicEndpoint(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  ~QuicEndpoint() override {
    auto lock = core_->waiters.lock();
    core_->shut();
  }

  EndpointId id() const override { return core_->id; }

  Task<std::unique_ptr<Incoming>> accept() override {
    auto ready = [this] { return core_->closed || !core_->attempts.empty(); };
    co_await until(*core_, ready);
    std::optional<Attempt> attempt;
    {
      auto lock = core_->waiters.lock();
      if (core_->closed) co_return nullptr;
      attempt = std::move(core_->attempts.front());
      core_->attempts.pop_front();
    }
    co_return std::make_unique<QuicIncoming>(core_, std::move(*attempt));
  }

  Task<std::expected<std::shared_ptr<Connection>, ConnectError>> connect(DialAddress address, std::string alpn) override {
    if (core_->own.hook.before_connect) {
      auto verdict = core_->own.hook.before_connect(address.id);
      if (!verdict.allow)
        co_return std::unexpected(connect_failure(address.id, "the connection hook refused the dial",
                                                  CloseReason{CloseReason::Kind::LocallyClosed, verdict.code,
                                                              verdict.reason}));
    }
    // Through the relay first when this endpoint has one and the other names its own: that path
    // is there whatever lies between, and the connection moves to a direct address that answers.
    // Then the direct addresses in order; the relay comes last while its link keeps failing, so
    // that a relay that is down does not hold up a dial that a direct address would answer.
    struct Target {
      sockaddr_storage remote{};
      socklen_t length = 0;
    };
    std::vector<Target> targets;
    std::vector<sockaddr_storage> direct;
    for (const auto& socket : address.direct)
      if (auto remote = ipv4_sockaddr(socket)) direct.push_back(*remote);
    std::optional<Target> relayed;
    bool relay_first = false;
    {
      auto lock = core_->waiters.lock();
      if (core_->relay && address.relay_url) {
        core_->ensure_link(*address.relay_url);
        if (auto remote = core_->relay_address(*address.relay_url, address.id)) {
          relayed = Target{*remote, sizeof(sockaddr_in6)};
          const auto link = core_->links.find(*address.relay_url);
          relay_first = link != core_->links.end() && !link->second->failing();
        }
      }
    }
    if (relayed && relay_first) targets.push_back(*relayed);
    for (const auto& remote : direct) targets.push_back({remote, sizeof(sockaddr_in)});
    if (relayed && !relay_first) targets.push_back(*relayed);
    std::optional<ConnectError> last;
    for (const auto& target : targets) {
      Unclaimed unclaimed{core_, nullptr};
      const bool through_relay = is_relay_sockaddr(target.remote);
      {
        auto lock = core_->waiters.lock();
        if (core_->closed) co_return std::unexpected(connect_failure(address.id, "the endpoint is closed"));
        auto made = new_connection(*core_, target.remote, target.length, nullptr, alpn);
        if (!made) co_return std::unexpected(connect_failure(address.id, made.error()));
        unclaimed.c = *made;
        core_->flush(*unclaimed.c);
      }
      auto c = unclaimed.c;
      auto ready = [&c] { return c->ready(); };
      co_await until(*core_, ready);
      {
        auto lock = core_->waiters.lock();
        if (c->closed) {
          last = handshake_failure(address.id, *c);
          // An address that answered nothing may be the wrong one: the next is tried.
          if (c->closed->kind == CloseReason::Kind::TimedOut) continue;
          co_return std::unexpected(std::move(*last));
        }
        c->handed_out = true;
        if (through_relay) {
          c->direct_candidates = direct;
          c->migrate_at = timestamp();
          core_->arm(*c);
        }
      }
      std::shared_ptr<Connection> connection = std::make_shared<QuicConnection>(core_, c);
      if (core_->own.hook.after_handshake) {
        auto verdict = core_->own.hook.after_handshake(connection->remote_endpoint_id(), false);
        if (!verdict.allow) {
          (void)connection->close(verdict.code, verdict.reason);
          co_return std::unexpected(connect_failure(
              address.id, "the connection hook rejected the connection",
              CloseReason{CloseReason::Kind::LocallyClosed, verdict.code, verdict.reason}));
        }
      }
      co_return connection;
    }
    if (last) co_return std::unexpected(std::move(*last));
    co_return std::unexpected(connect_failure(address.id, "no address or relay reaches the endpoint"));
  }

  std::vector<SocketAddress> sockets() const override {
    auto lock = core_->waiters.lock();
    if (core_->closed) return {};
    return {core_->bound};
  }
  std::optional<std::string> relay_url() const override {
    auto lock = core_->waiters.lock();
    return core_->relay;
  }
  // The endpoint has one home relay: a new one takes the place of the old, whose link ends (its
  // relayed connections time out unless they moved to a direct path).
  void add_relay(std::string url) override {
    std::unique_ptr<RelayLink> gone;
    {
      auto lock = core_->waiters.lock();
      if (core_->relay == url) return;
      if (core_->relay) gone = take_link(*core_->relay);
      core_->relay = url;
      core_->ensure_link(url);
    }
  }
  void remove_relay(std::string_view url) override {
    std::unique_ptr<RelayLink> gone;
    {
      auto lock = core_->waiters.lock();
      if (core_->relay == url) core_->relay.reset();
      gone = take_link(std::string(url));
    }
  }

  Task<void> close() override {
    auto channel = runtime::make_oneshot_channel<bool>();
    {
      auto lock = core_->waiters.lock();
      core_->shut(std::move(channel.sender));
    }
    // Once the socket is closed its port may be bound again.
    (void)co_await channel.receiver.receive();
  }
  bool is_closed() const override {
    auto lock = core_->waiters.lock();
    return core_->closed;
  }

 private:
  // Under the lock; the link is let go after it, since its thread may wait for the lock.
  std::unique_ptr<RelayLink> take_link(const std::string& url) {
    auto found = core_->links.find(url);
    if (found == core_->links.end()) return nullptr;
    auto link = std::move(found->second);
    core_->links.erase(found);
    link->stop();
    return link;
  }

  std::shared_ptr<Core> core_;
};

class QuicTransport final : public P2pTransport {
 public:
  QuicTransport(runtime::Runtime& runtime, QuicTransportOptions options) : rt_(runtime), options_(std::move(options)) {
    QM_CHECK(!runtime.driven(), "the QUIC transport runs on the machine's clock, not a driven runtime");
  }

  Task<std::expected<std::shared_ptr<Endpoint>, std::string>> bind(EndpointOptions options) override {
    if (options.alpns.empty()) co_return std::unexpected(std::string("no application protocol is given"));
    auto identity = make_tls_identity(options.secret, options_.certificate);
    if (!identity) co_return std::unexpected(std::move(identity.error()));
    const std::uint16_t port = options.port;
    auto core = std::make_shared<Core>(rt_, options_, std::move(options), std::move(*identity));
    std::error_code error;
    const auto ip = asio::ip::make_address_v4(options_.bind_ip, error);
    if (error) co_return std::unexpected(fmt::format("failed to bind {}: not an IPv4 address", options_.bind_ip));
    core->socket.open(asio::ip::udp::v4(), error);
    if (!error) core->socket.bind(asio::ip::udp::endpoint(ip, port), error);
    if (!error) core->socket.non_blocking(true, error);
    if (error)
      co_return std::unexpected(
          fmt::format("failed to bind {}: {}", SocketAddress{options_.bind_ip, port}.to_text(), error.message()));
    const auto bound = core->socket.local_endpoint(error);
    {
      auto lock = core->waiters.lock();
      core->fd = core->socket.native_handle();
      core->bound = {options_.bind_ip, bound.port()};
      core->local = *ipv4_sockaddr(core->bound);
      core->local_length = sizeof(sockaddr_in);
      if (core->relay) core->ensure_link(*core->relay);
    }
    asio::post(core->strand, [core] { core->wait_readable(); });
    co_return std::make_shared<QuicEndpoint>(std::move(core));
  }

 private:
  runtime::Runtime& rt_;
  QuicTransportOptions options_;
};

}  // namespace

std::unique_ptr<P2pTransport> make_quic_transport(runtime::Runtime& runtime, QuicTransportOptions options) {
  return std::make_unique<QuicTransport>(runtime, std::move(options));
}

}  // namespace qm::platform
