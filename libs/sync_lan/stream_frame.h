#pragma once

// Frames on a sync stream: a 4-byte big-endian length (at most 65535) and that many bytes, back
// to back, with no end marker (the sender finishes its side). A failed read or write reports why
// the connection closed, so a device learns why the other one gave up whichever of its reads or
// writes noticed it.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>

#include "base/bytes.h"
#include "runtime/task_fwd.h"
#include "sync_lan/node_error.h"
#include "sync_lan/p2p_transport.h"

namespace qm::sync_lan {

inline constexpr std::size_t kMaxFramePayload = 65535;
// The limit of a frame written while a pairing or a session is being opened.
inline constexpr std::chrono::milliseconds kFrameWriteLimit{5000};

// Writes one frame as one buffer, repeating partial writes; the stream stays open for more.
// A payload over 65535 bytes writes nothing and fails with ConnectionClosed.
runtime::Task<std::expected<void, NodeError>> write_stream_frame(const Connection& connection, SendStream& send,
                                                                ByteView payload);
// The same within kFrameWriteLimit, else TimedOut (the write abandoned halfway: the stream is
// of no further use for frames).
runtime::Task<std::expected<void, NodeError>> write_stream_frame_timed(const Connection& connection,
                                                                      SendStream& send, ByteView payload);

// One frame's payload (possibly empty); none when the stream ended (or the connection closed
// for a reason that is only ConnectionClosed) before a frame began. No time limit of its own.
runtime::Task<std::expected<std::optional<Bytes>, NodeError>> read_stream_frame(const Connection& connection,
                                                                               RecvStream& recv);

// Why the connection closed, in the node's words; ConnectionClosed while it is open.
NodeError close_reason_error(const Connection& connection);
NodeError close_reason_error(const std::optional<CloseReason>& reason);

// A failed connect in the node's words: the other side's close code or refusal found in the
// error chain, else Unreachable with the text of the connection error or of the outermost error.
NodeError connect_error(const ConnectError& error);

}  // namespace qm::sync_lan
