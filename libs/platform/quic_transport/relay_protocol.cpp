#include "platform/quic_transport/relay_protocol.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>

namespace qm::platform::relay {

namespace {

constexpr std::array<std::uint8_t, 23> kLabel{'q', 'u', 'i', 'l', 'l', 'm', 'e', 'r', 'e', ' ', 'r', 'e',
                                              'l', 'a', 'y', ' ', 'h', 'e', 'l', 'l', 'o', ' ', '1'};

std::array<std::uint8_t, kLabel.size() + kNonceSize> signed_message(const Nonce& nonce) {
  std::array<std::uint8_t, kLabel.size() + kNonceSize> message{};
  std::copy(kLabel.begin(), kLabel.end(), message.begin());
  std::copy(nonce.begin(), nonce.end(), message.begin() + kLabel.size());
  return message;
}

}  // namespace

bool append_frame(std::vector<std::uint8_t>& out, FrameType type, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> tail) {
  const std::size_t length = head.size() + tail.size();
  if (length > kMaxPayload) return false;
  out.push_back(static_cast<std::uint8_t>(type));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length & 0xff));
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return true;
}

std::expected<std::optional<Frame>, std::string> take_frame(std::vector<std::uint8_t>& buffer) {
  if (buffer.empty()) return std::nullopt;
  const auto type = buffer[0];
  if (type < static_cast<std::uint8_t>(FrameType::Challenge) || type > static_cast<std::uint8_t>(FrameType::Deliver))
    return std::unexpected("a relay frame of unknown type " + std::to_string(type));
  if (buffer.size() < kHeaderSize) return std::nullopt;
  const std::size_t length = (std::size_t{buffer[1]} << 8) | buffer[2];
  if (buffer.size() < kHeaderSize + length) return std::nullopt;
  Frame frame{static_cast<FrameType>(type),
              std::vector<std::uint8_t>(buffer.begin() + kHeaderSize,
                                        buffer.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + length))};
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + length));
  return frame;
}

Signature sign_nonce(const sync_lan::EndpointSecret& secret, const Nonce& nonce) {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> signing{};
  crypto_sign_seed_keypair(public_key.data(), signing.data(), secret.data());
  const auto message = signed_message(nonce);
  Signature signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), signing.data());
  sodium_memzero(signing.data(), signing.size());
  return signature;
}

bool signature_holds(const sync_lan::EndpointId& id, const Nonce& nonce, std::span<const std::uint8_t> signature) {
  if (signature.size() != kSignatureSize) return false;
  const auto message = signed_message(nonce);
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), id.key.data()) == 0;
}

std::optional<Addressed> addressed(std::span<const std::uint8_t> payload) {
  if (payload.size() <= kIdSize) return std::nullopt;
  Addressed out;
  std::copy_n(payload.begin(), kIdSize, out.id.key.begin());
  out.datagram = payload.subspan(kIdSize);
  return out;
}

std::optional<RelayHost> relay_host_of(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  auto rest = url.substr(kScheme.size());
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.find('@') != std::string_view::npos) return std::nullopt;
  RelayHost out;
  std::string_view port;
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    const auto colon = rest.rfind(':');
    out.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) port = rest.substr(colon + 1);
  }
  if (out.host.empty()) return std::nullopt;
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535) return std::nullopt;
    out.port = static_cast<std::uint16_t>(value);
  }
  return out;
}

}  // namespace qm::platform::relay
