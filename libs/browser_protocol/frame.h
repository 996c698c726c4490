#pragma once

// Frames of the browser protocol, the same in all four directions (extension to host, host to
// desktop program and back): a 4-byte little-endian length, then that many body bytes, nothing
// between frames. The module knows nothing of what a body holds.
//
// The calls block: each program reads a stream on a thread of its own (the host one per
// direction, the desktop program one per connection), and a stream's read half and write half
// are independent, so a read that waits never holds a write up.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qm::browser_protocol {

// Every frame the desktop program reads from the pipe, the host's introduction included.
inline constexpr std::uint64_t kIncomingFrameLimit = 67108864;
// Every frame the desktop program writes to the pipe.
inline constexpr std::uint64_t kOutgoingFrameLimit = 1048576;

// One half of a byte stream. read_some answers how many bytes came, 0 once the stream has ended;
// a failure is the stream's own error text.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) = 0;
};

// The other half: write_some answers how many bytes it took (0 is a failure of the caller's to
// report), flush hands what was taken on.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) = 0;
  virtual std::expected<void, std::string> flush() = 0;
};

struct FrameTruncated {
  bool operator==(const FrameTruncated&) const = default;
};
struct FrameTooLarge {
  std::uint64_t size = 0;
  std::uint64_t limit = 0;
  bool operator==(const FrameTooLarge&) const = default;
};
struct FrameIo {
  std::string text;
  bool operator==(const FrameIo&) const = default;
};

struct FrameError {
  std::variant<FrameTruncated, FrameTooLarge, FrameIo> what;
  bool operator==(const FrameError&) const = default;

  // "the stream ended inside a frame", "a frame of {} bytes is over the limit of {}", or the
  // stream's own text.
  std::string text() const;
};

// Reads until `buffer` is full or the stream ends; how many bytes came, or the stream's error.
std::expected<std::size_t, std::string> fill_frame_buffer(ByteReader& reader, std::span<std::uint8_t> buffer);

// One frame's body; none when the stream ended cleanly before the frame began. A declared length
// over `limit` is refused before any body byte is read.
std::expected<std::optional<std::string>, FrameError> read_frame(ByteReader& reader, std::uint64_t limit);

// Writes the length, the body and a flush; a body over `limit` (or over what a length can hold)
// is refused with nothing written.
std::expected<void, FrameError> write_frame(ByteWriter& writer, std::string_view body, std::uint64_t limit);

}  // namespace qm::browser_protocol
