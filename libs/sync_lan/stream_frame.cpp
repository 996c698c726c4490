#include "sync_lan/stream_frame.h"

#include <array>

#include "runtime/task.h"
#include "runtime/timeout.h"

namespace qm::sync_lan {

namespace {

using Kind = NodeError::Kind;

// The failures the other device names by its application close code.
std::optional<NodeError> named_by_close(const CloseReason& reason) {
  if (reason.kind == CloseReason::Kind::Transport && reason.code == kConnectionRefused) return NodeError::of(Kind::Busy);
  if (reason.kind != CloseReason::Kind::Application) return std::nullopt;
  switch (reason.code) {
    case 1:
      return NodeError::of(Kind::NotPaired);
    case 2:
      return NodeError::of(Kind::NoCommonVersion);
    case 3:
      return NodeError::of(Kind::LanOnly);
    case 4:
      return NodeError::of(Kind::EndpointMismatch);
    default:
      return std::nullopt;
  }
}

}  // namespace

NodeError close_reason_error(const std::optional<CloseReason>& reason) {
  if (!reason) return NodeError::of(Kind::ConnectionClosed);
  return named_by_close(*reason).value_or(NodeError::of(Kind::ConnectionClosed));
}

NodeError close_reason_error(const Connection& connection) { return close_reason_error(connection.close_reason()); }

NodeError connect_error(const ConnectError& error) {
  for (const auto& link : error.chain) {
    if (!link.connection) continue;
    if (auto named = named_by_close(*link.connection)) return *named;
    return NodeError::of(Kind::Unreachable, link.text);
  }
  return NodeError::of(Kind::Unreachable, error.text());
}

runtime::Task<std::expected<void, NodeError>> write_stream_frame(const Connection& connection, SendStream& send,
                                                                ByteView payload) {
  if (payload.size() > kMaxFramePayload) co_return std::unexpected(NodeError::of(Kind::ConnectionClosed));
  const auto size = static_cast<std::uint32_t>(payload.size());
  const std::array<std::uint8_t, 4> prefix{static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                                           static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  // Filled in one pass: a buffer made at its length would be zeroed first.
  Bytes frame;
  frame.reserve(payload.size() + prefix.size());
  frame.insert(frame.end(), prefix.begin(), prefix.end());
  frame.insert(frame.end(), payload.begin(), payload.end());
  auto written = co_await send.write_all(frame);
  if (!written) co_return std::unexpected(close_reason_error(connection));
  co_return std::expected<void, NodeError>{};
}

runtime::Task<std::expected<void, NodeError>> write_stream_frame_timed(const Connection& connection,
                                                                      SendStream& send, ByteView payload) {
  auto written = co_await runtime::with_timeout(kFrameWriteLimit, write_stream_frame(connection, send, payload));
  if (!written) co_return std::unexpected(NodeError::of(Kind::TimedOut));
  co_return std::move(*written);
}

runtime::Task<std::expected<std::optional<Bytes>, NodeError>> read_stream_frame(const Connection& connection,
                                                                               RecvStream& recv) {
  std::array<std::uint8_t, 4> prefix{};
  auto head = co_await recv.read_exact(prefix);
  if (!head) {
    if (head.error().read == 0 && !head.error().error) co_return std::optional<Bytes>{};
    auto why = close_reason_error(connection);
    if (why.kind == Kind::ConnectionClosed) co_return std::optional<Bytes>{};
    co_return std::unexpected(std::move(why));
  }
  const std::uint32_t size = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                             (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
  if (size > kMaxFramePayload) co_return std::unexpected(NodeError::of(Kind::ConnectionClosed));
  Bytes payload(size);
  if (size > 0) {
    auto body = co_await recv.read_exact(payload);
    if (!body) co_return std::unexpected(close_reason_error(connection));
  }
  co_return std::optional<Bytes>(std::move(payload));
}

}  // namespace qm::sync_lan
