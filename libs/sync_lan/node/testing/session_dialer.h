#pragma once

// The dialing side of a session, for the tests of the answering side: a device connects, sends
// the first handshake message behind the byte 1 and reads the node's answer.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "sync_lan/node/pairing_answer.h"
#include "sync_lan/stream_frame.h"
#include "sync_protocol/noise/session_handshake.h"
#include "sync_protocol/transport/message_transport.h"

namespace qm::sync_lan::testing {

struct DialedSession {
  std::shared_ptr<Connection> connection;
  BiStream stream;
  sync_protocol::Session session;
  sync_protocol::Hello peer;
};

inline runtime::Task<std::expected<DialedSession, NodeError>> dial_session(Endpoint& from, DialAddress to,
                                                                          noise::Key own_private,
                                                                          noise::Key peer_public,
                                                                          sync_protocol::Hello hello) {
  auto connected = co_await from.connect(std::move(to), "quillmere/sync/1");
  if (!connected) co_return std::unexpected(connect_error(connected.error()));
  auto connection = std::move(*connected);
  auto stream = co_await connection->open_bi();
  if (!stream) co_return std::unexpected(close_reason_error(*connection));
  auto opened = sync_protocol::open_session(own_private, peer_public, hello);
  if (!opened) co_return std::unexpected(NodeError::of(opened.error()));
  Bytes first{kFirstByteSession};
  first.insert(first.end(), opened->message.begin(), opened->message.end());
  auto written = co_await write_stream_frame(*connection, *stream->send, first);
  if (!written) co_return std::unexpected(std::move(written.error()));
  auto reply = co_await read_stream_frame(*connection, *stream->recv);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  if (!*reply) co_return std::unexpected(close_reason_error(*connection));
  auto finished = sync_protocol::finish_session_open(std::move(opened->pending), **reply);
  if (!finished) co_return std::unexpected(NodeError::of(finished.error()));
  co_return DialedSession{std::move(connection), std::move(*stream), std::move(finished->session),
                          std::move(finished->peer)};
}

// Writes the message's frames in order.
inline runtime::Task<std::expected<void, NodeError>> send_message(DialedSession& dialed,
                                                                  const sync::Message& message) {
  auto frames = sync_protocol::write_message(dialed.session, message);
  if (!frames) co_return std::unexpected(NodeError::of(frames.error()));
  for (const auto& frame : *frames) {
    auto written = co_await write_stream_frame(*dialed.connection, *dialed.stream.send, frame);
    if (!written) co_return written;
  }
  co_return std::expected<void, NodeError>{};
}

// The next whole message; ConnectionClosed at the end of the stream.
inline runtime::Task<std::expected<sync::Message, NodeError>> receive_message(DialedSession& dialed) {
  for (;;) {
    auto frame = co_await read_stream_frame(*dialed.connection, *dialed.stream.recv);
    if (!frame) co_return std::unexpected(std::move(frame.error()));
    if (!*frame) co_return std::unexpected(NodeError::of(NodeError::Kind::ConnectionClosed));
    auto read = sync_protocol::read_message(dialed.session, **frame);
    if (!read) co_return std::unexpected(NodeError::of(read.error()));
    if (auto* message = std::get_if<sync::Message>(&*read)) co_return std::move(*message);
  }
}

}  // namespace qm::sync_lan::testing
