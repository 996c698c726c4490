#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "sync_protocol/noise/session_error.h"

namespace qm::sync_protocol {

struct Session;

// The largest JSON text of one message, and the most of it one chunk carries: with the marker
// byte and the 16-byte tag a chunk is the Noise maximum of 65535 bytes.
inline constexpr std::size_t kMaxMessageBytes = 33554432;
inline constexpr std::size_t kChunkDataBytes = 65518;

// The chunk was accepted and the message goes on.
struct NeedMore {};
// The joined JSON text of one message; decoding it into a message is the message set's.
using ChunkOutcome = std::variant<NeedMore, std::string>;

// One message's JSON as encrypted frames: chunks of up to 65518 bytes, each behind its marker
// (0: more follow, 1: last). A text over the limit is refused before any nonce is used, and the
// session stays usable; a failed encryption breaks the session, since the nonces of the chunks
// before it were spent on frames the peer never gets.
std::expected<std::vector<Bytes>, SessionError> write_chunks(Session& session, std::string_view json);

// One received frame: decrypted and joined to the pending text. Every failure breaks the session
// for good and empties its pending text; a broken session answers "the session is broken".
std::expected<ChunkOutcome, SessionError> read_chunk(Session& session, ByteView frame);

// Hands a joined text back once it has been read. A text of more than one chunk has the room of
// the largest message; when it filled at most `kKeptTextBytes` of it (a file's part), the next such
// message is joined in the same pages instead of faulting in fresh ones. A larger text is let go,
// so a session holds no more than that between messages.
inline constexpr std::size_t kKeptTextBytes = 1048576;
void return_message_text(Session& session, std::string text);

// Marks the session broken, as the reader must when a joined text turns out not to be a message.
void break_session(Session& session);

}  // namespace qm::sync_protocol
