#include "sync_lan/node/node_reach.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <string>

#include "sync_lan/node/relay_url.h"

namespace qm::sync_lan {

namespace {

bool is_local_ipv4(std::uint8_t a, std::uint8_t b) {
  return a == 10 || (a == 172 && (b & 0xF0) == 0x10) || (a == 192 && b == 168) || a == 127 || (a == 169 && b == 254);
}

}  // namespace

std::expected<RelayChoice, NodeError> relay_from_setting(const std::optional<std::string>& setting) {
  if (!setting) return RelayChoice{};
  auto relay = normalize_https_url(*setting);
  // The serialisation must stand a second parse unchanged, as the transport will parse it.
  if (!relay || normalize_https_url(*relay) != relay)
    return std::unexpected(NodeError::of(NodeError::Kind::EndpointFailed, "not an https relay: " + *setting));
  return relay;
}

bool is_local_address(std::string_view ip) {
  const std::string text(ip);
  std::array<std::uint8_t, 4> v4{};
  if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) return is_local_ipv4(v4[0], v4[1]);
  std::array<std::uint8_t, 16> o{};
  if (inet_pton(AF_INET6, text.c_str(), o.data()) != 1) return false;
  bool mapped = o[10] == 0xFF && o[11] == 0xFF;
  for (int i = 0; i < 10; ++i) mapped = mapped && o[i] == 0;
  if (mapped) return is_local_ipv4(o[12], o[13]);
  static constexpr std::array<std::uint8_t, 6> kNotLocalPrefix{0xFD, 0x15, 0x07, 0x0A, 0x51, 0x0B};
  if (std::equal(kNotLocalPrefix.begin(), kNotLocalPrefix.end(), o.begin())) return false;
  const unsigned first = (unsigned{o[0]} << 8) | o[1];
  if ((first & 0xFFC0) == 0xFE80) return true;
  bool loopback = o[15] == 1;
  for (int i = 0; i < 15; ++i) loopback = loopback && o[i] == 0;
  if (loopback) return true;
  return (first & 0xFE00) == 0xFC00;
}

std::expected<DialAddress, NodeError> device_dial_address(const EndpointId& id, const RelayChoice& node_relay,
                                                         bool local_only, const std::optional<std::string>& device_relay,
                                                         const std::vector<SocketAddress>& direct,
                                                         const AddressFilter& filter) {
  DialAddress address{id, {}, {}};
  auto add = [&](const SocketAddress& socket) {
    if (std::ranges::find(address.direct, socket) == address.direct.end()) address.direct.push_back(socket);
  };
  if (!node_relay || local_only) {
    for (const auto& socket : direct)
      if (filter(socket.ip)) add(socket);
    if (address.direct.empty()) return std::unexpected(NodeError::of(NodeError::Kind::LanOnly));
    return address;
  }
  address.relay_url = device_relay ? device_relay : node_relay;
  for (const auto& socket : direct) add(socket);
  return address;
}

std::string percent_encode(ByteView value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (std::uint8_t byte : value) {
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::string pairing_link(std::string_view device_id, std::string_view endpoint_id,
                         const std::optional<std::string>& relay, std::string_view default_relay,
                         std::string_view link_code, const std::optional<LinkAddress>& address) {
  std::string link = "quillmere://pair?d=" + percent_encode(as_bytes(device_id));
  link += "&i=" + percent_encode(as_bytes(endpoint_id));
  link += "&r=" + percent_encode(as_bytes(relay ? std::string_view(*relay) : default_relay));
  link += "&s=";
  link += link_code;
  if (address) {
    link += "&h=" + percent_encode(as_bytes(address->ip));
    link += "&p=" + std::to_string(address->port);
  }
  return link;
}

}  // namespace qm::sync_lan
