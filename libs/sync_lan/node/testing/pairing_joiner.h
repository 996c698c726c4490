#pragma once

// The joining device of a pairing, for the tests of the answering side: the exchange as the
// protocol has it, and the ways a device may stray from it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "runtime/oneshot_channel.h"
#include "runtime/task.h"
#include "runtime/timeout.h"
#include "sync_lan/node/pairing_answer.h"
#include "sync_lan/stream_frame.h"
#include "sync_protocol/pairing/pairing_handshake.h"

namespace qm::sync_lan::testing {

using sync_protocol::PairingSecret;

inline noise::Key key_of(std::uint8_t value) {
  noise::Key key{};
  key.fill(value);
  return key;
}

// What the joining device saw.
struct Joined {
  std::optional<sync_protocol::DeviceInfo> offerer;
  std::optional<NodeError> error;
};

// How the joining device behaves besides the exchange itself.
struct JoinerScript {
  std::uint8_t first_byte = kFirstBytePairingCode;
  PairingSecret secret{PairingSecret::Code{"123456"}};
  std::optional<std::string> endpoint_id;  // what it says its endpoint id is; its own by default
  std::optional<std::string> relay_url;
  std::size_t frames_after_end = 0;
  // Sends its first frame and then nothing more.
  bool silent_after_first = false;
  std::optional<Bytes> first_message;  // in place of its SPAKE2 message
  // Waits for this after its first frame, before it reads the answer.
  std::shared_ptr<runtime::OneshotReceiver<bool>> hold;
};

// The joiner's side of the exchange on `conn`, saying its endpoint id is `own_endpoint_id`
// unless the script says otherwise; its static key is key_of(0x52).
inline runtime::Task<Joined> run_joiner(Connection& conn, SendStream& send, RecvStream& recv,
                                       std::string own_endpoint_id, JoinerScript script) {
  using sync_protocol::PairingStep;
  using Kind = NodeError::Kind;
  sync_protocol::DeviceInfo own{"phone-id", "Phone", sync_protocol::DeviceKind::Mobile, "Android",
                                script.endpoint_id.value_or(own_endpoint_id), script.relay_url, {}};
  auto joining = sync_protocol::start_joining(script.secret, key_of(0x52), own);
  Bytes first{script.first_byte};
  const Bytes& message = script.first_message ? *script.first_message : joining->message;
  first.insert(first.end(), message.begin(), message.end());
  if (auto sent = co_await write_stream_frame(conn, send, first); !sent) co_return Joined{{}, sent.error()};
  if (script.hold) (void)co_await script.hold->receive();
  if (script.silent_after_first) {
    co_await conn.closed();
    co_return Joined{{}, close_reason_error(conn)};
  }
  for (;;) {
    auto frame = co_await read_stream_frame(conn, recv);
    if (!frame) co_return Joined{{}, frame.error()};
    if (!*frame) co_return Joined{{}, NodeError::of(Kind::ConnectionClosed)};
    auto step = sync_protocol::pairing_step(joining->state, **frame);
    if (auto* out = std::get_if<PairingStep::Send>(&step.outcome)) {
      if (auto sent = co_await write_stream_frame(conn, send, out->message); !sent) co_return Joined{{}, sent.error()};
      continue;
    }
    if (auto* end = std::get_if<PairingStep::FinishedWithReply>(&step.outcome)) {
      if (auto sent = co_await write_stream_frame(conn, send, end->message); !sent) co_return Joined{{}, sent.error()};
      for (std::size_t i = 0; i < script.frames_after_end; ++i)
        if (!co_await write_stream_frame(conn, send, Bytes(100, 0xEE))) break;
      (void)co_await runtime::with_timeout(std::chrono::seconds(5), conn.closed());
      co_return Joined{end->peer, {}};
    }
    auto error = NodeError::of(std::get<PairingStep::Failed>(step.outcome).error);
    (void)conn.close(close_code_of(error).code, close_code_of(error).reason);
    co_return Joined{{}, error};
  }
}

}  // namespace qm::sync_lan::testing
