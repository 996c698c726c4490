#include "browser_protocol/frame.h"

#include <array>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "base/overloaded.h"

namespace qm::browser_protocol {

namespace {

FrameError truncated() { return FrameError{FrameTruncated{}}; }
FrameError io(std::string text) { return FrameError{FrameIo{std::move(text)}}; }

std::expected<void, FrameError> write_all(ByteWriter& writer, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto took = writer.write_some(bytes);
    if (!took) return std::unexpected(io(std::move(took.error())));
    if (*took == 0) return std::unexpected(io("write zero"));
    bytes = bytes.subspan(std::min(*took, bytes.size()));
  }
  return {};
}

}  // namespace

std::string FrameError::text() const {
  return std::visit(Overloaded{[](const FrameTruncated&) { return std::string("the stream ended inside a frame"); },
                               [](const FrameTooLarge& e) {
                                 return fmt::format("a frame of {} bytes is over the limit of {}", e.size, e.limit);
                               },
                               [](const FrameIo& e) { return e.text; }},
                    what);
}

std::expected<std::size_t, std::string> fill_frame_buffer(ByteReader& reader, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    auto got = reader.read_some(buffer.subspan(filled));
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

std::expected<std::optional<std::string>, FrameError> read_frame(ByteReader& reader, std::uint64_t limit) {
  std::array<std::uint8_t, 4> head{};
  auto got = fill_frame_buffer(reader, head);
  if (!got) return std::unexpected(io(std::move(got.error())));
  if (*got == 0) return std::optional<std::string>();
  if (*got < head.size()) return std::unexpected(truncated());
  const std::uint64_t length = std::uint64_t{head[0]} | std::uint64_t{head[1]} << 8 | std::uint64_t{head[2]} << 16 |
                               std::uint64_t{head[3]} << 24;
  if (length > limit) return std::unexpected(FrameError{FrameTooLarge{length, limit}});
  // The whole body in one piece: a frame is never read byte by byte. Its bytes are all
  // overwritten before it is handed out, so it is not zeroed first.
  std::string body;
  std::expected<std::size_t, std::string> filled = 0;
  // (The size is the declared length, not the size the callback is handed: g++ 12's library
  // hands it the grown capacity.)
  const auto size = static_cast<std::size_t>(length);
  body.resize_and_overwrite(size, [&](char* data, std::size_t) {
    filled = fill_frame_buffer(reader, {reinterpret_cast<std::uint8_t*>(data), size});
    return size;
  });
  if (!filled) return std::unexpected(io(std::move(filled.error())));
  if (*filled < body.size()) return std::unexpected(truncated());
  return std::optional<std::string>(std::move(body));
}

std::expected<void, FrameError> write_frame(ByteWriter& writer, std::string_view body, std::uint64_t limit) {
  constexpr std::uint64_t kLengthMax = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t size = body.size();
  if (size > limit) return std::unexpected(FrameError{FrameTooLarge{size, limit}});
  if (size > kLengthMax) return std::unexpected(FrameError{FrameTooLarge{size, kLengthMax}});
  const std::array<std::uint8_t, 4> head{static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                         static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  if (auto done = write_all(writer, head); !done) return done;
  if (auto done = write_all(writer, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}); !done)
    return done;
  if (auto flushed = writer.flush(); !flushed) return std::unexpected(io(std::move(flushed.error())));
  return {};
}

}  // namespace qm::browser_protocol
