#pragma once

#include <expected>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "sync_protocol/messages/message.h"
#include "sync_protocol/noise/session_error.h"
#include "sync_protocol/noise/session_transport.h"

namespace qm::sync_protocol {

// One received frame read: the message goes on, or a whole message.
using ReadOutcome = std::variant<NeedMore, sync::Message>;

// The message's compact JSON as the session's frames, in order: `write_chunks` of
// `encode_message`, with its limit and its failures.
std::expected<std::vector<Bytes>, SessionError> write_message(Session& session, const sync::Message& message);

// One received frame through `read_chunk`; a last chunk's text must be one message, and a "clip"
// must carry its content digest as its key. A text that is neither breaks the session with
// "a message could not be read", as every other failure of the reader does.
std::expected<ReadOutcome, SessionError> read_message(Session& session, ByteView frame);

}  // namespace qm::sync_protocol
