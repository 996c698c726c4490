#include "os/simulated/system_instance_locks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace qm::os {

namespace {

sockaddr_un abstract_address(std::string_view name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t n = std::min(name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name.data(), n);  // a leading NUL: the abstract namespace
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return address;
}

// Waits until `fd` is ready for `events` or `limit` passes; false on the time-out or an error.
bool wait_ready(int fd, short events, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd ready{fd, events, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (n > 0) return (ready.revents & events) != 0;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

class SocketConnection final : public LocalConnection {
 public:
  explicit SocketConnection(int fd) : fd_(fd) {}
  ~SocketConnection() override { ::close(fd_); }

  std::expected<PeerCredentials, int> peer() const override {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::unexpected(errno);
    return PeerCredentials{credentials.pid, credentials.uid};
  }

  bool send_all(std::string_view bytes, std::chrono::milliseconds limit) override {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!bytes.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (!wait_ready(fd_, POLLOUT, left)) return false;
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool receive_exactly(std::span<char> into, std::chrono::milliseconds limit) override {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!into.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (!wait_ready(fd_, POLLIN, left)) return false;
      const ssize_t n = ::recv(fd_, into.data(), into.size(), MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      into = into.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
};

class SocketListener final : public LocalListener {
 public:
  SocketListener(int fd, int wake) : fd_(fd), wake_(wake) {}
  ~SocketListener() override {
    ::close(fd_);
    ::close(wake_);
  }

  std::unique_ptr<LocalConnection> accept() override {
    while (!stopped_.load()) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return nullptr;
      }
      if (fds[1].revents != 0) return nullptr;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) return std::make_unique<SocketConnection>(client);
      // A caller that gave up before it was taken, or a short lack of descriptors: wait again,
      // without spinning on a listener that keeps failing.
      if (errno != EINTR && errno != ECONNABORTED) (void)wait_ready(wake_, POLLIN, std::chrono::milliseconds(100));
    }
    return nullptr;
  }

  void stop() override {
    stopped_.store(true);
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
  }

 private:
  int fd_;
  int wake_;
  std::atomic<bool> stopped_{false};
};

class FlockFileLock final : public FileLock {
 public:
  explicit FlockFileLock(int fd) : fd_(fd) {}
  ~FlockFileLock() override { ::close(fd_); }  // closing the last descriptor frees the lock

  bool write_note(std::string_view text) override {
    if (::ftruncate(fd_, 0) != 0) return false;
    return ::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
  }

 private:
  int fd_;
};

}  // namespace

std::uint32_t SystemInstanceLocks::user_id() const { return ::getuid(); }

std::int64_t SystemInstanceLocks::process_id() const { return ::getpid(); }

std::expected<std::unique_ptr<LocalListener>, int> SystemInstanceLocks::listen(std::string_view name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno);
  socklen_t length = 0;
  const sockaddr_un address = abstract_address(name, length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC);
  if (wake < 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  return std::make_unique<SocketListener>(fd, wake);
}

std::expected<std::unique_ptr<LocalConnection>, int> SystemInstanceLocks::connect(std::string_view name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno);
  socklen_t length = 0;
  const sockaddr_un address = abstract_address(name, length);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  return std::make_unique<SocketConnection>(fd);
}

std::expected<std::unique_ptr<FileLock>, int> SystemInstanceLocks::lock_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  return std::make_unique<FlockFileLock>(fd);
}

std::string SystemInstanceLocks::read_note(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace qm::os
