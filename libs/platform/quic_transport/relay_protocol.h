#pragma once

// The relay's own small protocol, spoken over TLS to the relay's https host: the relay sends a
// nonce, the endpoint answers with its id and its signature of the nonce made with its endpoint
// key, and from then on each frame carries one QUIC datagram and the endpoint id it goes to (from
// the endpoint) or came from (from the relay). A frame is one type byte, a two-byte big-endian
// length and the payload.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sync_lan/p2p_transport.h"

namespace qm::platform::relay {

enum class FrameType : std::uint8_t {
  Challenge = 1,  // relay → endpoint: the nonce to sign
  Hello = 2,      // endpoint → relay: endpoint id, signature of the nonce
  Welcome = 3,    // relay → endpoint: the signature held; datagrams may go
  Send = 4,       // endpoint → relay: the endpoint id it goes to, the datagram
  Deliver = 5,    // relay → endpoint: the endpoint id it came from, the datagram
};

inline constexpr std::size_t kNonceSize = 32;
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kIdSize = 32;
inline constexpr std::size_t kHeaderSize = 3;
inline constexpr std::size_t kMaxPayload = 65535;

using Nonce = std::array<std::uint8_t, kNonceSize>;
using Signature = std::array<std::uint8_t, kSignatureSize>;

struct Frame {
  FrameType type = FrameType::Send;
  std::vector<std::uint8_t> payload;
};

// Appends one frame whose payload is `head` followed by `tail`; false when it is over kMaxPayload.
bool append_frame(std::vector<std::uint8_t>& out, FrameType type, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> tail = {});

// Takes the first whole frame off `buffer`: none while it is incomplete, an error for a type that
// is not one of the protocol's.
std::expected<std::optional<Frame>, std::string> take_frame(std::vector<std::uint8_t>& buffer);

// What the endpoint signs: a fixed label and the nonce, so that a signature is good for nothing else.
Signature sign_nonce(const sync_lan::EndpointSecret& secret, const Nonce& nonce);
bool signature_holds(const sync_lan::EndpointId& id, const Nonce& nonce, std::span<const std::uint8_t> signature);

// A datagram frame's payload split into its endpoint id and its datagram; none when it is too short.
struct Addressed {
  sync_lan::EndpointId id;
  std::span<const std::uint8_t> datagram;
};
std::optional<Addressed> addressed(std::span<const std::uint8_t> payload);

// The host and port an https relay URL names ("https://relay.example.net/" is port 443); none
// for anything but an https URL with a host.
struct RelayHost {
  std::string host;  // an IPv6 address without its brackets
  std::uint16_t port = 443;
};
std::optional<RelayHost> relay_host_of(std::string_view url);

}  // namespace qm::platform::relay
