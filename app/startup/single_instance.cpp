#include "app/startup/single_instance.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/bytes.h"
#include "base/log.h"
#include "base/thread_name.h"
#include "core/crypto/sha256.h"

namespace qm::app {

namespace {

constexpr std::string_view kInstanceLockTarget = "quillmere_platform_windows::instance_lock";
constexpr std::string_view kInstanceThreadName = "quillmere-single-instance";
constexpr std::size_t kMaxHandOverBytes = 1 << 20;
constexpr char kHandOverAnswer = 'k';
constexpr std::chrono::milliseconds kReadLimit{2000};
constexpr std::chrono::milliseconds kConnectRetry{20};

sockaddr_un abstract_address(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t n = std::min(name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name.data(), n);  // a leading NUL: the abstract namespace
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return address;
}

void set_receive_limit(int fd, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>(limit.count() % 1000 * 1000);
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The working folder, then each argument, each ended by a NUL (no part holds one).
std::string encode_launch(const SecondLaunch& launch) {
  std::string body = launch.working_folder;
  body.push_back('\0');
  for (const std::string& argument : launch.arguments) {
    body.append(argument.c_str());
    body.push_back('\0');
  }
  return body;
}

SecondLaunch decode_launch(std::string_view body) {
  SecondLaunch launch;
  bool first = true;
  while (!body.empty()) {
    const std::size_t end = body.find('\0');
    const std::string_view part = body.substr(0, end);
    if (first) {
      launch.working_folder = std::string(part);
      first = false;
    } else {
      launch.arguments.emplace_back(part);
    }
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return launch;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == ::getuid();
}

void serve_one(int fd, const SecondLaunchHandler& handler) {
  auto& logger = log::get(kInstanceLockTarget);
  set_receive_limit(fd, kReadLimit);
  if (!same_user(fd)) {
    logger.warn("a hand-over from another user's process was refused");
    return;
  }
  std::uint32_t size = 0;
  if (!read_all(fd, reinterpret_cast<char*>(&size), sizeof size) || size > kMaxHandOverBytes) {
    logger.warn("a second start's hand-over could not be read");
    return;
  }
  std::string body(size, '\0');
  if (!read_all(fd, body.data(), body.size())) {
    logger.warn("a second start's hand-over could not be read");
    return;
  }
  handler(decode_launch(body));
  (void)write_all(fd, &kHandOverAnswer, 1);
}

}  // namespace

struct SingleInstance::Server {
  int wake = -1;
  std::thread thread;
};

std::string single_instance_name(const std::filesystem::path& data_dir) {
  const std::string folder = std::filesystem::absolute(data_dir).lexically_normal().string();
  const Sha256Digest digest = sha256(as_bytes(folder));
  return "Quillmere-single-instance-" + std::to_string(::getuid()) + "-" + hex_lower(ByteView(digest.data(), 16));
}

SingleInstance::SingleInstance(int fd, bool held) : fd_(fd), held_(held) {}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    log::get(kInstanceLockTarget).warn("the single-instance lock could not be created: {}", std::strerror(errno));
    return std::unique_ptr<SingleInstance>(new SingleInstance(-1, true));
  }
  socklen_t length = 0;
  const sockaddr_un address = abstract_address(name, length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EADDRINUSE) return std::unique_ptr<SingleInstance>(new SingleInstance(-1, false));
    log::get(kInstanceLockTarget).warn("the single-instance lock could not be created: {}", std::strerror(error));
    return std::unique_ptr<SingleInstance>(new SingleInstance(-1, true));
  }
  if (::listen(fd, 8) != 0) {
    log::get(kInstanceLockTarget).warn("second starts cannot reach this instance: {}", std::strerror(errno));
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(fd, true));
}

void SingleInstance::serve(SecondLaunchHandler handler) {
  if (fd_ < 0 || server_ || !held_) return;
  server_ = std::make_unique<Server>();
  server_->wake = ::eventfd(0, EFD_CLOEXEC);
  const int listen_fd = fd_;
  const int wake = server_->wake;
  server_->thread = std::thread([listen_fd, wake, handler = std::move(handler)] {
    set_current_thread_name(kInstanceThreadName);
    while (true) {
      pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      serve_one(client, handler);
      ::close(client);
    }
  });
}

void SingleInstance::stop_serving() {
  if (!server_) return;
  const std::uint64_t one = 1;
  (void)::write(server_->wake, &one, sizeof one);
  if (server_->thread.joinable()) server_->thread.join();
  ::close(server_->wake);
  server_.reset();
}

SingleInstance::~SingleInstance() {
  stop_serving();
  if (fd_ >= 0) ::close(fd_);
}

bool hand_over(const std::string& name, const SecondLaunch& launch, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  socklen_t length = 0;
  const sockaddr_un address = abstract_address(name, length);
  while (true) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      set_receive_limit(fd, std::max(left, std::chrono::milliseconds(1)));
      const std::string body = encode_launch(launch);
      const auto size = static_cast<std::uint32_t>(body.size());
      char answer = 0;
      const bool ok = body.size() <= kMaxHandOverBytes &&
                      write_all(fd, reinterpret_cast<const char*>(&size), sizeof size) &&
                      write_all(fd, body.data(), body.size()) && read_all(fd, &answer, 1) &&
                      answer == kHandOverAnswer;
      ::close(fd);
      return ok;
    }
    ::close(fd);
    // The first instance has bound its name but may not listen yet; or it ended meanwhile.
    if (std::chrono::steady_clock::now() + kConnectRetry >= deadline) return false;
    std::this_thread::sleep_for(kConnectRetry);
  }
}

}  // namespace qm::app
