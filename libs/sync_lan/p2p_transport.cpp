#include "sync_lan/p2p_transport.h"

#include <sodium.h>

#include <fmt/format.h>

#include "base/bytes.h"
#include "base/check.h"
#include "runtime/task.h"

namespace qm::sync_lan {

std::string EndpointId::to_text() const { return hex_lower(key); }

std::optional<EndpointId> EndpointId::from_text(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  auto bytes = hex_decode(text);
  if (!bytes) return std::nullopt;
  EndpointId id;
  std::copy(bytes->begin(), bytes->end(), id.key.begin());
  return id;
}

EndpointId endpoint_id_of_secret(const EndpointSecret& secret) {
  QM_CHECK(sodium_init() >= 0, "libsodium could not start");
  EndpointId id;
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> signing{};
  crypto_sign_seed_keypair(id.key.data(), signing.data(), secret.data());
  sodium_memzero(signing.data(), signing.size());
  return id;
}

std::string SocketAddress::to_text() const {
  if (ip.find(':') != std::string::npos) return fmt::format("[{}]:{}", ip, port);
  return fmt::format("{}:{}", ip, port);
}

std::string CloseReason::text() const {
  switch (kind) {
    case Kind::Application:
      return fmt::format("closed by peer: {} (code {})", reason, code);
    case Kind::Transport:
      return fmt::format("the peer's transport closed the connection: error {:#x}{}{}", code,
                         reason.empty() ? "" : ": ", reason);
    case Kind::TimedOut:
      return "timed out";
    case Kind::Reset:
      return "reset by peer";
    case Kind::LocallyClosed:
      return "closed";
  }
  return "closed";
}

std::string StreamError::text() const {
  switch (kind) {
    case Kind::ConnectionLost:
      return "connection lost: " + (connection ? connection->text() : std::string("closed"));
    case Kind::Reset:
      return fmt::format("the stream was reset by the peer with error code {}", code);
    case Kind::Stopped:
      return fmt::format("the peer stopped the stream with error code {}", code);
    case Kind::ClosedStream:
      return "the stream is closed";
  }
  return "the stream is closed";
}

std::string ConnectError::text() const { return chain.empty() ? std::string("connecting failed") : chain.front().text; }

runtime::Task<std::expected<void, StreamError>> SendStream::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto written = co_await write(bytes);
    if (!written) co_return std::unexpected(std::move(written.error()));
    bytes = bytes.subspan(*written);
  }
  co_return std::expected<void, StreamError>{};
}

runtime::Task<std::expected<void, ReadExactError>> RecvStream::read_exact(std::span<std::uint8_t> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    auto got = co_await read(into.subspan(filled));
    if (!got) co_return std::unexpected(ReadExactError{filled, std::move(got.error())});
    if (*got == 0) co_return std::unexpected(ReadExactError{filled, std::nullopt});
    filled += *got;
  }
  co_return std::expected<void, ReadExactError>{};
}

}  // namespace qm::sync_lan
