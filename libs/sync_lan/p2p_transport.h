#pragma once

// The port of the peer-to-peer transport under the sync node: endpoints addressed by a public
// key, reached directly or through a relay server, each connection carrying bidirectional
// streams. The node sees only this; the simulated network (testing/) and the QUIC transport
// stand behind it. Every wait is a task on the runtime and may be abandoned (a time limit, an
// aborted task): nothing of an abandoned read or write is left to wake later.

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/task_fwd.h"

namespace qm::sync_lan {

// The QUIC transport error a transport answers a refused connection with.
inline constexpr std::uint64_t kConnectionRefused = 0x2;

using EndpointSecret = std::array<std::uint8_t, 32>;

// An endpoint's address on the transport: the public half of its Ed25519 key.
struct EndpointId {
  std::array<std::uint8_t, 32> key{};

  // 64 lowercase hexadecimal digits: the one text form every comparison uses.
  std::string to_text() const;
  // Either case; none for anything but 64 hexadecimal digits.
  static std::optional<EndpointId> from_text(std::string_view text);
  auto operator<=>(const EndpointId&) const = default;
};

// The endpoint id of a secret: the public key of the Ed25519 signing key made from its 32 bytes.
EndpointId endpoint_id_of_secret(const EndpointSecret& secret);

struct SocketAddress {
  std::string ip;  // an IPv4 or IPv6 address in text form
  std::uint16_t port = 0;

  std::string to_text() const;  // "192.168.1.20:5000", "[fe80::1]:5000"
  auto operator<=>(const SocketAddress&) const = default;
};

// Where to find an endpoint: its id, the relay server it is homed on, its direct addresses.
struct DialAddress {
  EndpointId id;
  std::optional<std::string> relay_url;
  std::vector<SocketAddress> direct;
};

// One network path of a connection: a direct UDP path to an address, or through a relay server.
struct TransportPath {
  enum class Kind { Direct, Relay };
  Kind kind = Kind::Direct;
  SocketAddress address;  // Direct only
  std::string relay_url;  // Relay only
  bool operator==(const TransportPath&) const = default;
};

// What a path watch yields: the connection's paths after a change, or, when the reader fell
// behind and notices were dropped, `missed` with the paths as they are now.
struct PathNotice {
  bool missed = false;
  std::vector<TransportPath> paths;
  bool operator==(const PathNotice&) const = default;
};

// Why a connection closed, as the transport recorded it.
struct CloseReason {
  enum class Kind {
    Application,    // the other side's application closed it with `code` and `reason`
    Transport,      // the other side's transport closed it with error `code` (kConnectionRefused ...)
    TimedOut,       // nothing was heard for the idle time-out
    Reset,          // the other side lost the connection's state (a stateless reset)
    LocallyClosed,  // this side closed it, with `code` and `reason`
  };
  Kind kind = Kind::LocallyClosed;
  std::uint64_t code = 0;
  std::string reason;

  std::string text() const;
  bool operator==(const CloseReason&) const = default;
};

// A failed stream operation.
struct StreamError {
  enum class Kind {
    ConnectionLost,  // the connection closed: `connection` says why
    Reset,           // the other side reset the stream it writes (`code`)
    Stopped,         // the other side stopped reading the stream this side writes (`code`)
    ClosedStream,    // this side finished or reset the stream before
  };
  Kind kind = Kind::ConnectionLost;
  std::uint64_t code = 0;
  std::optional<CloseReason> connection;

  std::string text() const;
  bool operator==(const StreamError&) const = default;
};

// A read of an exact length that fell short: `read` bytes came, then the stream finished (no
// `error`) or failed.
struct ReadExactError {
  std::size_t read = 0;
  std::optional<StreamError> error;
  bool operator==(const ReadExactError&) const = default;
};

// A failed connect: the error and the errors it wraps, outermost first. A link that carries a
// connection error (the value with a close reason) says how the other side ended it.
struct ConnectError {
  struct Link {
    std::string text;
    std::optional<CloseReason> connection;
  };
  std::vector<Link> chain;

  std::string text() const;  // the outermost error's text
};

// Dropping a send stream finishes it; dropping a receive stream stops it (code 0). A side of a
// connection whose handles (the connection and its streams) are all gone closes with code 0.
class SendStream {
 public:
  virtual ~SendStream() = default;
  // Hands some of `bytes` to the transport: as many as flow control allows, waiting while it
  // allows none. Never zero bytes for a non-empty write.
  virtual runtime::Task<std::expected<std::size_t, StreamError>> write(std::span<const std::uint8_t> bytes) = 0;
  // Ends this direction after what was written; the other side reads the end after the bytes.
  virtual std::expected<void, StreamError> finish() = 0;
  // Abandons this direction: the other side's reads fail with Reset and `code`.
  virtual void reset(std::uint64_t code) = 0;

  // Writes every byte, repeating partial writes.
  runtime::Task<std::expected<void, StreamError>> write_all(std::span<const std::uint8_t> bytes);
};

class RecvStream {
 public:
  virtual ~RecvStream() = default;
  // Reads what has arrived into `into`, waiting until something has; 0 once the other side
  // finished and everything before the end was read.
  virtual runtime::Task<std::expected<std::size_t, StreamError>> read(std::span<std::uint8_t> into) = 0;
  // Tells the other side this one reads no more: its writes fail with Stopped and `code`.
  virtual void stop(std::uint64_t code) = 0;

  // Fills `into` exactly, or says how many bytes came before the stream ended or failed.
  runtime::Task<std::expected<void, ReadExactError>> read_exact(std::span<std::uint8_t> into);
};

struct BiStream {
  std::unique_ptr<SendStream> send;
  std::unique_ptr<RecvStream> recv;
};

class PathWatch {
 public:
  virtual ~PathWatch() = default;
  // The next notice; none once the connection closed.
  virtual runtime::Task<std::optional<PathNotice>> next() = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // The remote endpoint id the handshake authenticated.
  virtual EndpointId remote_endpoint_id() const = 0;
  virtual std::string alpn() const = 0;
  // The direct address the other side is reached at now; none while only a relay carries it.
  virtual std::optional<SocketAddress> remote_address() const = 0;

  virtual runtime::Task<std::expected<BiStream, CloseReason>> open_bi() = 0;
  // The next stream the other side opened.
  virtual runtime::Task<std::expected<BiStream, CloseReason>> accept_bi() = 0;

  // Closes with an application `code` and `reason`: pending and later stream operations on both
  // sides fail, the other side's with this code and reason. A second close changes nothing and
  // gives the recorded reason back as its error.
  virtual std::expected<void, CloseReason> close(std::uint64_t code, std::string_view reason) = 0;
  // None while the connection is open.
  virtual std::optional<CloseReason> close_reason() const = 0;
  // Waits until the connection is closed.
  virtual runtime::Task<CloseReason> closed() = 0;

  virtual std::vector<TransportPath> paths() const = 0;
  virtual std::unique_ptr<PathWatch> watch_paths() = 0;
};

// A connection attempt that reached an endpoint and waits for its answer.
class Incoming {
 public:
  virtual ~Incoming() = default;  // dropping it unanswered refuses it
  // The direct address it comes from; none when it comes through a relay.
  virtual std::optional<SocketAddress> remote_address() const = 0;
  // Completes the handshake; the connection hook may still reject it.
  virtual runtime::Task<std::expected<std::shared_ptr<Connection>, ConnectError>> accept() = 0;
  // Refuses it: the other side's connect fails with the transport error kConnectionRefused.
  virtual void refuse() = 0;
};

// The connection hook of an endpoint: asked before it dials and after each handshake. A
// rejection after the handshake closes the connection with the verdict's application code and
// reason, which the other side sees as the close reason of its failed connect.
struct HookVerdict {
  bool allow = true;
  std::uint64_t code = 0;
  std::string reason;
  static HookVerdict allowed() { return {}; }
  static HookVerdict rejected(std::uint64_t code, std::string reason) { return {false, code, std::move(reason)}; }
};

struct ConnectionHook {
  std::function<HookVerdict(const EndpointId& remote)> before_connect;
  std::function<HookVerdict(const EndpointId& remote, bool incoming)> after_handshake;
};

struct EndpointOptions {
  EndpointSecret secret{};
  std::vector<std::string> alpns;          // the protocol ids it speaks and accepts
  std::optional<std::string> relay_url;    // none: no relay server is used
  std::uint16_t port = 0;                  // the IPv4 UDP port; 0 for any free one
  ConnectionHook hook;
};

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  virtual EndpointId id() const = 0;
  // The next connection attempt; null once the endpoint is closed.
  virtual runtime::Task<std::unique_ptr<Incoming>> accept() = 0;
  virtual runtime::Task<std::expected<std::shared_ptr<Connection>, ConnectError>> connect(DialAddress address,
                                                                                          std::string alpn) = 0;
  // The sockets it is bound to, IPv4 first.
  virtual std::vector<SocketAddress> sockets() const = 0;
  virtual std::optional<std::string> relay_url() const = 0;
  virtual void add_relay(std::string url) = 0;
  virtual void remove_relay(std::string_view url) = 0;
  // Graceful: refuses new attempts, closes every connection (code 0) and waits for them to end.
  virtual runtime::Task<void> close() = 0;
  virtual bool is_closed() const = 0;
};

class P2pTransport {
 public:
  virtual ~P2pTransport() = default;
  // Error: the transport's text (a port in use, no ALPN).
  virtual runtime::Task<std::expected<std::shared_ptr<Endpoint>, std::string>> bind(EndpointOptions options) = 0;
};

}  // namespace qm::sync_lan
