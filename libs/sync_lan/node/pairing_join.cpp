#include "sync_lan/node/pairing_join.h"

#include <chrono>
#include <variant>

#include "base/expected_macros.h"
#include "runtime/task.h"
#include "runtime/timeout.h"
#include "sync_lan/node/node_dial.h"
#include "sync_lan/node/pairing_answer.h"
#include "sync_lan/stream_frame.h"

namespace qm::sync_lan {

namespace {

using Kind = NodeError::Kind;
using sync_protocol::PairingSecret;
using sync_protocol::PairingStep;

// The stream's opening, each answer after a frame written, and the other side's close.
constexpr std::chrono::milliseconds kJoinStepLimit{5000};

bool is_code(const PairingSecret& secret) { return std::holds_alternative<PairingSecret::Code>(secret.form); }

}  // namespace

runtime::Task<std::expected<void, NodeError>> finish_pairing_stream(Connection& connection, SendStream& send) {
  (void)send.finish();
  auto closed = co_await runtime::with_timeout(kJoinStepLimit, connection.closed());
  if (!closed) co_return std::unexpected(NodeError::of(Kind::TimedOut));
  if (closed->kind == CloseReason::Kind::Application && closed->code == kClosedNormally.code)
    co_return std::expected<void, NodeError>{};
  co_return std::unexpected(close_reason_error(*closed));
}

namespace {

// The exchange over the opened stream, which its caller keeps until the connection is closed:
// the other side then reads the close code, not an ended stream.
runtime::Task<std::expected<PairedDevice, NodeError>> exchange_as_joiner(const std::weak_ptr<SyncNode>& weak,
                                                                        Connection& connection, BiStream& bi,
                                                                        PairingSecret secret) {
  const std::string remote_endpoint_id = connection.remote_endpoint_id().to_text();
  const std::uint8_t kind = is_code(secret) ? kFirstBytePairingCode : kFirstBytePairingLink;

  std::optional<sync_protocol::JoiningStart> joining;
  {
    auto node = weak.lock();
    if (!node) co_return std::unexpected(NodeError::of(Kind::ConnectionClosed));
    auto started = sync_protocol::start_joining(std::move(secret), node->private_key, own_device_info(*node),
                                                node->random);
    if (!started) co_return std::unexpected(NodeError::of(started.error()));
    joining.emplace(std::move(*started));
  }
  Bytes first(1 + joining->message.size());
  first[0] = kind;
  std::copy(joining->message.begin(), joining->message.end(), first.begin() + 1);
  QM_CO_TRY(co_await write_stream_frame_timed(connection, *bi.send, first));

  for (;;) {
    auto frame = co_await runtime::with_timeout(kJoinStepLimit, read_stream_frame(connection, *bi.recv));
    if (!frame) co_return std::unexpected(NodeError::of(Kind::TimedOut));
    if (!*frame) co_return std::unexpected(std::move(frame->error()));
    if (!**frame) co_return std::unexpected(close_reason_error(connection));
    PairingStep step = sync_protocol::pairing_step(joining->state, ***frame);
    if (auto* out = std::get_if<PairingStep::Send>(&step.outcome)) {
      QM_CO_TRY(co_await write_stream_frame_timed(connection, *bi.send, out->message));
      continue;
    }
    if (auto* failed = std::get_if<PairingStep::Failed>(&step.outcome))
      co_return std::unexpected(NodeError::of(failed->error));

    std::optional<Bytes> last;
    sync_protocol::DeviceInfo peer;
    noise::Key peer_key{};
    if (auto* end = std::get_if<PairingStep::FinishedWithReply>(&step.outcome)) {
      last = std::move(end->message);
      peer = std::move(end->peer);
      peer_key = end->peer_key;
    } else {
      auto& done = std::get<PairingStep::Finished>(step.outcome);
      peer = std::move(done.peer);
      peer_key = done.peer_key;
    }
    std::expected<PairedDevice, NodeError> device = std::unexpected(NodeError::of(Kind::ConnectionClosed));
    if (auto node = weak.lock()) device = accept_paired_device_info(*node, std::move(peer), peer_key, remote_endpoint_id);
    if (!device) co_return device;
    if (!last) {
      (void)connection.close(kClosedNormally.code, kClosedNormally.reason);
      co_return device;
    }
    QM_CO_TRY(co_await write_stream_frame_timed(connection, *bi.send, *last));
    QM_CO_TRY(co_await finish_pairing_stream(connection, *bi.send));
    co_return device;
  }
}

}  // namespace

runtime::Task<std::expected<PairedDevice, NodeError>> pair_as_joiner(std::weak_ptr<SyncNode> weak,
                                                                    std::shared_ptr<Connection> connection,
                                                                    PairingSecret secret) {
  auto stream = co_await runtime::with_timeout(kJoinStepLimit, connection->open_bi());
  if (!stream) co_return std::unexpected(NodeError::of(Kind::TimedOut));
  if (!*stream) co_return std::unexpected(close_reason_error(stream->error()));
  BiStream bi = std::move(**stream);
  auto paired = co_await exchange_as_joiner(weak, *connection, bi, std::move(secret));
  if (!paired) {
    const CloseCode code = close_code_of(paired.error());
    (void)connection->close(code.code, code.reason);
  }
  co_return paired;
}

runtime::Task<std::expected<std::shared_ptr<Connection>, NodeError>> connect_for_pairing(std::shared_ptr<SyncNode> node,
                                                                                         JoinTarget target,
                                                                                         bool local_network_required) {
  return connect_device(std::move(node), std::move(target.direct_addresses), std::move(target.endpoint_id),
                        std::move(target.relay_url), local_network_required);
}

runtime::Task<std::expected<PairedDevice, JoinFailure>> join_pairing(std::shared_ptr<SyncNode> node, JoinTarget target,
                                                                    PairingSecret secret) {
  if (!node) co_return std::unexpected(JoinFailure{NodeError::of(Kind::Unreachable, "the sync node is gone"), false});
  const std::weak_ptr<SyncNode> weak = node;
  const bool local_only = is_code(secret);
  auto connecting = connect_for_pairing(std::move(node), std::move(target), local_only);
  auto connected = co_await std::move(connecting);
  if (!connected) co_return std::unexpected(JoinFailure{std::move(connected.error()), false});
  std::shared_ptr<Connection> connection = std::move(*connected);
  auto paired = co_await pair_as_joiner(weak, connection, std::move(secret));
  if (paired) co_return std::move(*paired);
  const CloseCode code = close_code_of(paired.error());
  (void)connection->close(code.code, code.reason);
  co_return std::unexpected(JoinFailure{std::move(paired.error()), true});
}

}  // namespace qm::sync_lan
