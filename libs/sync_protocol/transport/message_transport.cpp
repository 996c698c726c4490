#include "sync_protocol/transport/message_transport.h"

#include <string>
#include <utility>

#include "sync_protocol/noise/session_handshake.h"
#include "sync_protocol/parts/content_digest.h"

namespace qm::sync_protocol {

std::expected<std::vector<Bytes>, SessionError> write_message(Session& session, const sync::Message& message) {
  session.sending.clear();
  sync::append_message(session.sending, message);
  auto frames = write_chunks(session, session.sending);
  // Swapped out, since assigning an empty string keeps the room it replaces.
  if (session.sending.capacity() > kKeptTextBytes) std::string().swap(session.sending);
  return frames;
}

std::expected<ReadOutcome, SessionError> read_message(Session& session, ByteView frame) {
  auto chunk = read_chunk(session, frame);
  if (!chunk) return std::unexpected(chunk.error());
  if (std::holds_alternative<NeedMore>(*chunk)) return NeedMore{};
  auto message = sync::decode_message(std::get<std::string>(*chunk));
  return_message_text(session, std::move(std::get<std::string>(*chunk)));
  // A clip whose key is not its digest would be stored under another clip's key: the peer is
  // not to be trusted further than that.
  const bool readable =
      message && (!std::holds_alternative<sync::Clip>(*message) || sync::key_matches_content(std::get<sync::Clip>(*message).clip));
  if (!readable) {
    break_session(session);
    return std::unexpected(SessionError::unreadable());
  }
  return std::move(*message);
}

}  // namespace qm::sync_protocol
