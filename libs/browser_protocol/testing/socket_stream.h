#pragma once

// One end of a real socket pair as both halves of a frame stream, for the tests of the frames and
// of the connections that speak them.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>

#include "browser_protocol/frame.h"

namespace qm::browser_protocol::testing {

class SocketStream final : public ByteReader, public ByteWriter {
 public:
  explicit SocketStream(int fd) : fd_(fd) {}
  ~SocketStream() override { ::close(fd_); }
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    const ssize_t n = ::recv(fd_, into.data(), into.size(), 0);
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    return static_cast<std::size_t>(n);
  }
  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) override {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    return static_cast<std::size_t>(n);
  }
  std::expected<void, std::string> flush() override { return {}; }

  // Ends what this end sends: the other end reads the stream's end.
  void shut_write() { ::shutdown(fd_, SHUT_WR); }
  // Ends both directions, as a pipe closed by its owner.
  void shut() { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
};

}  // namespace qm::browser_protocol::testing
