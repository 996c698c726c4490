#include "browser_protocol/frame.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <future>
#include <thread>

#include "browser_protocol/testing/socket_stream.h"

namespace qm::browser_protocol {
namespace {

// A stream that hands out its bytes in the given pieces, then ends (or fails).
class PiecesReader final : public ByteReader {
 public:
  explicit PiecesReader(std::vector<std::string> pieces, std::optional<std::string> failure = std::nullopt)
      : pieces_(std::move(pieces)), failure_(std::move(failure)) {}
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    while (next_ < pieces_.size() && at_ == pieces_[next_].size()) {
      ++next_;
      at_ = 0;
    }
    if (next_ == pieces_.size()) {
      if (failure_) return std::unexpected(*failure_);
      return 0;
    }
    const std::string& piece = pieces_[next_];
    const std::size_t n = std::min(into.size(), piece.size() - at_);
    std::memcpy(into.data(), piece.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::vector<std::string> pieces_;
  std::optional<std::string> failure_;
  std::size_t next_ = 0;
  std::size_t at_ = 0;
};

class StringWriter final : public ByteWriter {
 public:
  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) override {
    written.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return bytes.size();
  }
  std::expected<void, std::string> flush() override {
    ++flushes;
    return {};
  }
  std::string written;
  int flushes = 0;
};

using ::qm::browser_protocol::testing::SocketStream;

std::string length_of(std::uint32_t n) {
  return std::string{static_cast<char>(n & 0xff), static_cast<char>(n >> 8 & 0xff), static_cast<char>(n >> 16 & 0xff),
                     static_cast<char>(n >> 24 & 0xff)};
}

using ReadResult = std::expected<std::optional<std::string>, FrameError>;
ReadResult body(std::string text) { return std::optional<std::string>(std::move(text)); }
ReadResult no_frame() { return std::optional<std::string>(); }

FrameError too_large(std::uint64_t size, std::uint64_t limit) { return FrameError{FrameTooLarge{size, limit}}; }

TEST(ReadFrame, AnswersEachShapeOfStream) {
  const FrameError truncated{FrameTruncated{}};
  struct Row {
    const char* what;
    std::vector<std::string> pieces;
    std::uint64_t limit;
    ReadResult expected;
  };
  const std::vector<Row> rows = {
      {"an empty stream is no frame", {}, kIncomingFrameLimit, no_frame()},
      {"one byte of a length", {"\x05"}, kIncomingFrameLimit, std::unexpected(truncated)},
      {"two bytes", {std::string("\x05\x00", 2)}, kIncomingFrameLimit, std::unexpected(truncated)},
      {"three bytes", {std::string("\x05\x00\x00", 3)}, kIncomingFrameLimit, std::unexpected(truncated)},
      {"length 0 is an empty body", {length_of(0)}, kIncomingFrameLimit, body("")},
      {"a cut body", {length_of(5), "abc"}, kIncomingFrameLimit, std::unexpected(truncated)},
      {"a body in pieces",
       {length_of(5).substr(0, 1), length_of(5).substr(1), "ab", "c", "de"},
       kIncomingFrameLimit,
       body("abcde")},
      {"a length equal to the limit", {length_of(3), "xyz"}, 3, body("xyz")},
      {"one over the limit", {length_of(4), "wxyz"}, 3, std::unexpected(too_large(4, 3))},
      {"the largest length",
       {length_of(0xFFFFFFFF)},
       kIncomingFrameLimit,
       std::unexpected(too_large(0xFFFFFFFF, kIncomingFrameLimit))},
  };
  for (const Row& row : rows) {
    PiecesReader reader(row.pieces);
    EXPECT_EQ(read_frame(reader, row.limit), row.expected) << row.what;
  }
}

TEST(ReadFrame, OverTheIncomingLimitNamesSizeAndLimit) {
  PiecesReader reader({length_of(67108865)});
  auto frame = read_frame(reader, kIncomingFrameLimit);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().text(), "a frame of 67108865 bytes is over the limit of 67108864");
}

TEST(ReadFrame, AFailingStreamIsItsOwnError) {
  PiecesReader reader({length_of(5), "ab"}, "Connection reset by peer");
  auto frame = read_frame(reader, kIncomingFrameLimit);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error(), FrameError{FrameIo{"Connection reset by peer"}});
  EXPECT_EQ(frame.error().text(), "Connection reset by peer");
  EXPECT_EQ(FrameError{FrameTruncated{}}.text(), "the stream ended inside a frame");
}

TEST(ReadFrame, TwoFramesBackToBackComeInOrder) {
  PiecesReader reader({length_of(3) + "one" + length_of(3) + "two"});
  EXPECT_EQ(read_frame(reader, 16), body("one"));
  EXPECT_EQ(read_frame(reader, 16), body("two"));
  EXPECT_EQ(read_frame(reader, 16), no_frame());
}

// Over a real socket, where a read may take more than one frame's bytes: each frame is read to
// its own end, whatever its size, and leaves the next one whole.
TEST(ReadFrame, FramesOfEverySizeFollowOneAnotherOverASocket) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  SocketStream ours(fds[0]);
  SocketStream peer(fds[1]);
  const std::vector<std::size_t> sizes = {0, 1, 15, 16, 20, 31, 100, 4096, 70000};
  std::thread writer([&] {
    for (std::size_t size : sizes)
      ASSERT_TRUE(write_frame(peer, std::string(size, static_cast<char>('a' + size % 26)), 1 << 20));
    peer.shut_write();
  });
  for (std::size_t size : sizes) {
    EXPECT_EQ(read_frame(ours, 1 << 20), body(std::string(size, static_cast<char>('a' + size % 26)))) << size;
  }
  EXPECT_EQ(read_frame(ours, 1 << 20), no_frame());
  writer.join();
}

TEST(WriteFrame, WritesTheLengthLittleEndianThenTheBodyAndFlushes) {
  StringWriter writer;
  ASSERT_TRUE(write_frame(writer, std::string(300, 'a'), kOutgoingFrameLimit));
  ASSERT_EQ(writer.written.size(), 304u);
  EXPECT_EQ(writer.written.substr(0, 4), std::string("\x2C\x01\x00\x00", 4));
  EXPECT_EQ(writer.flushes, 1);
}

TEST(WriteFrame, ABodyOverTheLimitWritesNothing) {
  StringWriter writer;
  auto written = write_frame(writer, std::string(1048577, 'a'), kOutgoingFrameLimit);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), too_large(1048577, 1048576));
  EXPECT_TRUE(writer.written.empty());
  EXPECT_EQ(writer.flushes, 0);
  EXPECT_TRUE(write_frame(writer, std::string(1048576, 'a'), kOutgoingFrameLimit));
}

TEST(WriteFrame, AWriteThatTakesNothingFails) {
  class Stuck final : public ByteWriter {
    std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t>) override { return 0; }
    std::expected<void, std::string> flush() override { return {}; }
  } stuck;
  EXPECT_EQ(write_frame(stuck, "x", 16), std::unexpected(FrameError{FrameIo{"write zero"}}));
}

// The peer sends a frame one byte at a time and, after each byte, waits for a frame written the
// other way on the same socket: the read in progress lives through every one of those writes.
TEST(ReadFrame, AReadSurvivesWritesBetweenItsBytes) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  SocketStream ours(fds[0]);
  SocketStream peer(fds[1]);
  const std::string frame = length_of(4) + "ping";

  std::promise<ReadResult> read;
  auto result = read.get_future();
  std::thread reader([&] { read.set_value(read_frame(ours, 64)); });
  for (std::size_t i = 0; i < frame.size(); ++i) {
    ASSERT_TRUE(peer.write_some({reinterpret_cast<const std::uint8_t*>(frame.data() + i), 1}));
    ASSERT_TRUE(write_frame(ours, "pong" + std::to_string(i), 64));
    EXPECT_EQ(read_frame(peer, 64), body("pong" + std::to_string(i)));
  }
  reader.join();
  EXPECT_EQ(result.get(), body("ping"));
}

// Over a real socket: a stalled body that the peer then abandons is Truncated, never a short body.
TEST(ReadFrame, ABodyAbandonedOverASocketIsTruncated) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  SocketStream ours(fds[0]);
  SocketStream peer(fds[1]);
  const std::string start = length_of(1000) + "only part";
  ASSERT_TRUE(peer.write_some({reinterpret_cast<const std::uint8_t*>(start.data()), start.size()}));
  peer.shut_write();
  EXPECT_EQ(read_frame(ours, kIncomingFrameLimit), std::unexpected(FrameError{FrameTruncated{}}));
}

}  // namespace
}  // namespace qm::browser_protocol
