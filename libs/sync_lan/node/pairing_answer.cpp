#include "sync_lan/node/pairing_answer.h"

#include <cstring>
#include <variant>

#include "base/expected_macros.h"
#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "runtime/timeout.h"
#include "runtime/watch_channel.h"
#include "sync_lan/six_digit_code.h"
#include "sync_lan/stream_frame.h"
#include "sync_protocol/pairing/pairing_handshake.h"

namespace qm::sync_lan {

namespace {

using Kind = NodeError::Kind;
using sync_protocol::PairingSecret;
using sync_protocol::PairingStep;

// How long the other device has for its next frame, and to close after the last one.
constexpr std::chrono::milliseconds kPairingReadLimit{5000};
constexpr std::chrono::milliseconds kPairingCloseLimit{5000};
// Each kind of secret allows five attempts: the first secret and four replacements.
constexpr std::uint8_t kReplacedSecrets = 4;

enum class AttemptKind { Code, Link };

// A finished exchange before its last step: the other device, and the last message this side
// still owes it (none: this side read the last one and closes).
struct Exchanged {
  PairedDevice device;
  std::optional<Bytes> last_message;
};

runtime::Task<std::expected<Exchanged, NodeError>> run_attempt(const SyncNode& node, Connection& connection,
                                                               SendStream& send, RecvStream& recv,
                                                               sync_protocol::PairingState& state,
                                                               ByteView first_message,
                                                               const std::string& remote_endpoint_id) {
  PairingStep step = sync_protocol::pairing_step(state, first_message);
  for (;;) {
    if (auto* out = std::get_if<PairingStep::Send>(&step.outcome)) {
      QM_CO_TRY(co_await write_stream_frame_timed(connection, send, out->message));
      auto next = co_await runtime::with_timeout(kPairingReadLimit, read_stream_frame(connection, recv));
      if (!next) co_return std::unexpected(NodeError::of(Kind::TimedOut));
      if (!*next) co_return std::unexpected(std::move(next->error()));
      if (!**next) co_return std::unexpected(NodeError::of(Kind::ConnectionClosed));
      step = sync_protocol::pairing_step(state, ***next);
      continue;
    }
    if (auto* end = std::get_if<PairingStep::FinishedWithReply>(&step.outcome)) {
      auto device = accept_paired_device_info(node, std::move(end->peer), end->peer_key, remote_endpoint_id);
      if (!device) co_return std::unexpected(std::move(device.error()));
      co_return Exchanged{std::move(*device), std::move(end->message)};
    }
    if (auto* end = std::get_if<PairingStep::Finished>(&step.outcome)) {
      auto device = accept_paired_device_info(node, std::move(end->peer), end->peer_key, remote_endpoint_id);
      if (!device) co_return std::unexpected(std::move(device.error()));
      co_return Exchanged{std::move(*device), std::nullopt};
    }
    co_return std::unexpected(NodeError::of(std::get<PairingStep::Failed>(step.outcome).error));
  }
}

// Ends a kept pairing: the last message written and the other device's close awaited, or the
// connection closed with 0.
runtime::Task<std::expected<void, NodeError>> close_pairing(Connection& connection, SendStream& send,
                                                            const std::optional<Bytes>& last_message) {
  if (!last_message) {
    (void)connection.close(kClosedNormally.code, kClosedNormally.reason);
    co_return std::expected<void, NodeError>{};
  }
  QM_CO_TRY(co_await write_stream_frame_timed(connection, send, *last_message));
  (void)send.finish();
  // The other device closes once it has read the last message; one that never does costs this
  // side no more than the limit, and the pairing stands either way.
  (void)co_await runtime::with_timeout(kPairingCloseLimit, connection.closed());
  co_return std::expected<void, NodeError>{};
}

// A new six-digit code from the node's random source; none when the source fails.
std::optional<std::string> new_shown_code(const SyncNode& node) {
  bool failed = false;
  auto draw = [&]() -> std::uint32_t {
    std::array<std::uint8_t, 4> bytes{};
    if (!node.random(bytes)) failed = true;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), bytes.size());
    return failed ? 0 : value;
  };
  auto code = six_digit_code(draw);
  if (failed) return std::nullopt;
  return code;
}

// How a successful attempt's device is settled: kept by nobody (its offer was cancelled or
// replaced meanwhile), by the offer without an answer, or by the offer answering on `kept`.
struct Settling {
  bool stale = true;
  std::unique_ptr<runtime::OneshotReceiver<bool>> kept;
};

// Ends an attempt at the slot: a success closes the offer with the device; a failure replaces
// the secret it used until the kind's fifth failure, and closes the offer with that failure once
// neither secret is left. An attempt of an offer since cancelled or replaced changes nothing.
Settling end_attempt(SyncNode& node, AttemptKind kind, std::uint64_t generation,
                     const std::expected<PairedDevice, NodeError>& result) {
  std::optional<PairingSlot::Open> ended;  // dropped after the lock, with its senders
  {
    std::lock_guard lock(node.pairing_lock);
    auto& open = node.pairing_slot.open;
    if (!open || open->generation != generation) return {};
    if (!result) {
      if (kind == AttemptKind::Code) {
        if (open->failed_code_attempts < 255) ++open->failed_code_attempts;
        std::optional<std::string> code;
        if (open->failed_code_attempts <= kReplacedSecrets) code = new_shown_code(node);
        // A code the random source could not replace is as gone as a withdrawn one.
        if (!code) open->shown_code_withdrawn = true;
        open->shown_code = code;
        if (open->shown_code_channel) open->shown_code_channel->send(code);
      } else {
        if (open->failed_link_attempts < 255) ++open->failed_link_attempts;
        std::optional<sync_protocol::PairingCode> code;
        if (open->failed_link_attempts <= kReplacedSecrets) {
          if (auto made = sync_protocol::new_pairing_code(node.random)) code = std::move(*made);
        }
        open->link_code = code;
        if (open->link_code_channel) open->link_code_channel->send(code);
      }
      if (!(open->shown_code_withdrawn && !open->link_code)) return {};
    }
    ended = std::move(open);
    open.reset();
  }
  if (ended->outcome_sender) (void)std::move(*ended->outcome_sender).send(result);
  return {false, std::move(ended->kept_receiver)};
}

// What the accept loop is told: the failures the other device reports by name, else that the
// connection closed.
NodeError outcome_of(NodeError error) {
  switch (error.kind) {
    case Kind::NotPaired:
    case Kind::NoCommonVersion:
    case Kind::TimedOut:
    case Kind::LanOnly:
    case Kind::EndpointMismatch:
      return error;
    default:
      return NodeError::of(Kind::ConnectionClosed);
  }
}

}  // namespace

std::expected<PairedDevice, NodeError> accept_paired_device_info(const SyncNode& node,
                                                                 sync_protocol::DeviceInfo info,
                                                                 const noise::Key& public_key,
                                                                 std::string_view remote_endpoint_id) {
  if (info.endpoint_id.empty() || info.endpoint_id != remote_endpoint_id)
    return std::unexpected(NodeError::of(Kind::EndpointMismatch));
  info.relay_url = relay_url_for_peer(node, info.relay_url);
  return PairedDevice{std::move(info), public_key};
}

runtime::Task<std::expected<void, NodeError>> answer_pairing(std::shared_ptr<SyncNode> node,
                                                            std::shared_ptr<Connection> connection,
                                                            SendStream& send, RecvStream& recv, Bytes first_frame) {
  if (first_frame.empty() || (first_frame[0] != kFirstBytePairingCode && first_frame[0] != kFirstBytePairingLink))
    co_return std::unexpected(NodeError::of(Kind::ConnectionClosed));
  const AttemptKind kind = first_frame[0] == kFirstBytePairingCode ? AttemptKind::Code : AttemptKind::Link;

  // The secret leaves the slot while the attempt runs, so a second attempt of the same kind
  // finds none.
  std::optional<PairingSecret> secret;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(node->pairing_lock);
    auto& open = node->pairing_slot.open;
    if (open) {
      if (kind == AttemptKind::Code && open->shown_code) {
        secret = PairingSecret{PairingSecret::Code{std::move(*open->shown_code)}};
        open->shown_code.reset();
      } else if (kind == AttemptKind::Link && open->link_code) {
        secret = PairingSecret{PairingSecret::Link{std::move(*open->link_code)}};
        open->link_code.reset();
      }
      generation = open->generation;
    }
  }
  if (!secret) co_return std::unexpected(NodeError::of(Kind::NotPaired));

  const std::string remote_endpoint_id = connection->remote_endpoint_id().to_text();
  auto state = sync_protocol::start_offering(std::move(*secret), node->private_key, own_device_info(*node),
                                             node->random);
  auto result = co_await run_attempt(*node, *connection, send, recv, state, ByteView(first_frame).subspan(1),
                                     remote_endpoint_id);
  std::expected<PairedDevice, NodeError> paired = std::unexpected(NodeError::of(Kind::ConnectionClosed));
  if (result) {
    paired = result->device;
  } else {
    paired = std::unexpected(result.error());
  }
  Settling settling = end_attempt(*node, kind, generation, paired);
  if (!result) co_return std::unexpected(outcome_of(std::move(result.error())));
  // The other device learns that the pairing stands only once this side kept it: a device
  // nobody kept (its offer gone meanwhile, or storing it failed) is told "failed".
  bool kept = !settling.stale;
  if (kept && settling.kept) kept = (co_await settling.kept->receive()).value_or(false);
  if (!kept) co_return std::unexpected(NodeError::of(Kind::ConnectionClosed));
  auto closed = co_await close_pairing(*connection, send, result->last_message);
  if (!closed) co_return std::unexpected(outcome_of(std::move(closed.error())));
  co_return std::expected<void, NodeError>{};
}

}  // namespace qm::sync_lan
