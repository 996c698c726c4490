#include "platform/quic_transport/testing/datagram_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace qm::platform::testing {

namespace {

sockaddr_in ipv4(const sync_lan::SocketAddress& address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(address.port);
  inet_pton(AF_INET, address.ip.c_str(), &in.sin_addr);
  return in;
}

int bound_socket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any = ipv4({"127.0.0.1", 0});
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) std::abort();
  return fd;
}

}  // namespace

DatagramProxy::DatagramProxy(const sync_lan::SocketAddress& target) : front_(bound_socket()), back_(bound_socket()) {
  sockaddr_in front{};
  socklen_t length = sizeof(front);
  ::getsockname(front_, reinterpret_cast<sockaddr*>(&front), &length);
  front_address_ = {"127.0.0.1", ntohs(front.sin_port)};
  const auto to = ipv4(target);
  target_.resize(sizeof(to));
  std::memcpy(target_.data(), &to, sizeof(to));
  thread_ = std::thread([this] { relay(); });
}

DatagramProxy::~DatagramProxy() {
  stop_ = true;
  thread_.join();
  ::close(front_);
  ::close(back_);
}

void DatagramProxy::inject(std::span<const std::uint8_t> datagram) {
  (void)::sendto(back_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(target_.data()),
                 static_cast<socklen_t>(target_.size()));
}

std::vector<std::vector<std::uint8_t>> DatagramProxy::from_dialer() const {
  std::lock_guard lock(lock_);
  return seen_;
}

void DatagramProxy::relay() {
  std::array<std::uint8_t, 65'536> buffer{};
  while (!stop_) {
    std::array<pollfd, 2> fds{{{front_, POLLIN, 0}, {back_, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      const auto n = ::recvfrom(front_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n > 0 && !dropping_) {
        {
          std::lock_guard lock(lock_);
          dialer_.assign(reinterpret_cast<std::uint8_t*>(&from), reinterpret_cast<std::uint8_t*>(&from) + length);
          seen_.emplace_back(buffer.begin(), buffer.begin() + n);
        }
        inject(std::span(buffer.data(), static_cast<std::size_t>(n)));
      }
    }
    if (fds[1].revents & POLLIN) {
      const auto n = ::recv(back_, buffer.data(), buffer.size(), 0);
      std::vector<std::uint8_t> dialer;
      {
        std::lock_guard lock(lock_);
        dialer = dialer_;
      }
      if (n > 0 && !dialer.empty() && !dropping_)
        (void)::sendto(front_, buffer.data(), static_cast<std::size_t>(n), 0,
                       reinterpret_cast<const sockaddr*>(dialer.data()), static_cast<socklen_t>(dialer.size()));
    }
  }
}

}  // namespace qm::platform::testing
