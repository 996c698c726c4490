#pragma once

// How far the node reaches and how another device finds it: the relay choice, the local
// network's addresses, the address a device is dialed at, and the pairing link of a QR code.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "sync_lan/node_error.h"
#include "sync_lan/p2p_transport.h"

namespace qm::sync_lan {

// None: the node keeps to the local network.
using RelayChoice = std::optional<std::string>;
using AddressFilter = std::function<bool(std::string_view ip)>;

// The relay setting as the node's choice: none for none, else the URL's serialisation; a text
// that is no https URL fails with EndpointFailed "not an https relay: <text>".
std::expected<RelayChoice, NodeError> relay_from_setting(const std::optional<std::string>& setting);

// Private IPv4 ranges, loopback and link-local (also IPv4-mapped), IPv6 link-local, loopback and
// unique-local addresses, except the prefix fd15:70a:510b::/48. A text that is no IP address is
// not local.
bool is_local_address(std::string_view ip);

// The address to dial a device at: in local-only mode (no node relay, or `local_only`) its direct
// addresses the filter accepts, LanOnly when none is; else the device's relay (the node's when
// it has none) and every direct address.
std::expected<DialAddress, NodeError> device_dial_address(const EndpointId& id, const RelayChoice& node_relay,
                                                         bool local_only, const std::optional<std::string>& device_relay,
                                                         const std::vector<SocketAddress>& direct,
                                                         const AddressFilter& filter);

struct LinkAddress {
  std::string ip;
  std::uint16_t port = 0;
};

// "quillmere://pair?d=<device>&i=<endpoint>&r=<relay>&s=<link code>", then "&h=<ip>&p=<port>" with
// an address; the relay is the default relay server's when the node has none.
std::string pairing_link(std::string_view device_id, std::string_view endpoint_id,
                         const std::optional<std::string>& relay, std::string_view default_relay,
                         std::string_view link_code, const std::optional<LinkAddress>& address);

// Every byte but the unreserved characters of RFC 3986 as "%" and two uppercase hex digits.
std::string percent_encode(ByteView value);

}  // namespace qm::sync_lan
