#include "sync_lan/discovery/multicast_link.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sync_lan/node/node_reach.h"

namespace qm::sync_lan::discovery {
namespace {

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

bool set(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

std::string address_text(const sockaddr* address) {
  char buf[INET6_ADDRSTRLEN] = {};
  const void* bytes = address->sa_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  ::inet_ntop(address->sa_family, bytes, buf, sizeof buf);
  return buf;
}

}  // namespace

std::vector<std::string> mdns_interfaces_of(const std::vector<InterfaceAddress>& addresses) {
  std::vector<std::string> names;
  for (const auto& a : addresses) {
    const bool usable = (a.flags & IFF_UP) && (a.flags & IFF_MULTICAST) && !(a.flags & IFF_LOOPBACK);
    if (!usable || !is_local_address(a.ip)) continue;
    if (std::find(names.begin(), names.end(), a.name) == names.end()) names.push_back(a.name);
  }
  return names;
}

std::vector<std::string> local_network_interfaces() {
  std::vector<InterfaceAddress> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6)) continue;
    addresses.push_back({a->ifa_name, a->ifa_flags, address_text(a->ifa_addr)});
  }
  ::freeifaddrs(list);
  return mdns_interfaces_of(addresses);
}

std::expected<std::unique_ptr<MulticastLink>, std::string> MulticastLink::open(std::vector<std::string> names) {
  std::unique_ptr<MulticastLink> link(new MulticastLink());
  for (const auto& name : names) {
    unsigned index = ::if_nametoindex(name.c_str());
    if (index == 0) return std::unexpected(os_error("interface " + name));
    link->interfaces_.push_back({name, index});
  }
  link->wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (link->wake_ < 0) return std::unexpected(os_error("eventfd"));

  int v4 = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (v4 < 0) return std::unexpected(os_error("IPv4 socket"));
  link->v4_ = v4;
  sockaddr_in any4{};
  any4.sin_family = AF_INET;
  any4.sin_port = htons(kMdnsPort);
  if (!set(v4, SOL_SOCKET, SO_REUSEADDR, 1) || !set(v4, SOL_SOCKET, SO_REUSEPORT, 1) ||
      !set(v4, IPPROTO_IP, IP_PKTINFO, 1) || !set(v4, IPPROTO_IP, IP_MULTICAST_TTL, 255) ||
      !set(v4, IPPROTO_IP, IP_MULTICAST_LOOP, 1) ||
      ::bind(v4, reinterpret_cast<sockaddr*>(&any4), sizeof any4) != 0)
    return std::unexpected(os_error("IPv4 socket options"));
  for (const auto& i : link->interfaces_) {
    ip_mreqn join{};
    ::inet_pton(AF_INET, "224.0.0.251", &join.imr_multiaddr);
    join.imr_ifindex = static_cast<int>(i.index);
    if (::setsockopt(v4, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
      return std::unexpected(os_error("joining 224.0.0.251 on " + i.name));
  }

  int v6 = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (v6 >= 0) {
    link->v6_ = v6;
    sockaddr_in6 any6{};
    any6.sin6_family = AF_INET6;
    any6.sin6_port = htons(kMdnsPort);
    bool ok = set(v6, IPPROTO_IPV6, IPV6_V6ONLY, 1) && set(v6, SOL_SOCKET, SO_REUSEADDR, 1) &&
              set(v6, SOL_SOCKET, SO_REUSEPORT, 1) && set(v6, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1) &&
              set(v6, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 255) && set(v6, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1) &&
              ::bind(v6, reinterpret_cast<sockaddr*>(&any6), sizeof any6) == 0;
    for (const auto& i : link->interfaces_) {
      ipv6_mreq join{};
      ::inet_pton(AF_INET6, "ff02::fb", &join.ipv6mr_multiaddr);
      join.ipv6mr_interface = i.index;
      ok = ok && ::setsockopt(v6, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &join, sizeof join) == 0;
    }
    if (!ok) {  // IPv4 alone serves
      ::close(v6);
      link->v6_ = -1;
    }
  }
  return link;
}

MulticastLink::~MulticastLink() {
  for (int fd : {v4_, v6_, wake_})
    if (fd >= 0) ::close(fd);
}

void MulticastLink::send(std::span<const std::uint8_t> packet) {
  for (const auto& i : interfaces_) {
    if (v4_ >= 0) {
      ip_mreqn via{};
      via.imr_ifindex = static_cast<int>(i.index);
      ::setsockopt(v4_, IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(kMdnsPort);
      ::inet_pton(AF_INET, "224.0.0.251", &to.sin_addr);
      ::sendto(v4_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    if (v6_ >= 0) {
      unsigned index = i.index;
      ::setsockopt(v6_, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
      sockaddr_in6 to{};
      to.sin6_family = AF_INET6;
      to.sin6_port = htons(kMdnsPort);
      to.sin6_scope_id = index;
      ::inet_pton(AF_INET6, "ff02::fb", &to.sin6_addr);
      ::sendto(v6_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
  }
}

std::optional<MdnsPacket> MulticastLink::receive(std::chrono::milliseconds wait) {
  pollfd fds[3] = {{wake_, POLLIN, 0}, {v4_, POLLIN, 0}, {v6_, POLLIN, 0}};
  if (::poll(fds, v6_ >= 0 ? 3 : 2, static_cast<int>(wait.count())) <= 0) return std::nullopt;
  if (fds[0].revents & POLLIN) {
    std::uint64_t n = 0;
    (void)::read(wake_, &n, sizeof n);
    return std::nullopt;
  }
  for (int k = 1; k < 3; ++k) {
    if (!(fds[k].revents & POLLIN)) continue;
    std::vector<std::uint8_t> buf(9216);
    sockaddr_storage from{};
    alignas(cmsghdr) char control[256];
    iovec iov{buf.data(), buf.size()};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fds[k].fd, &msg, 0);
    if (n < 0 || (msg.msg_flags & MSG_TRUNC)) return std::nullopt;
    unsigned arrived_on = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
        arrived_on = static_cast<unsigned>(reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex);
      if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO)
        arrived_on = reinterpret_cast<in6_pktinfo*>(CMSG_DATA(c))->ipi6_ifindex;
    }
    bool allowed = std::any_of(interfaces_.begin(), interfaces_.end(),
                               [&](const Interface& i) { return i.index == arrived_on; });
    if (!allowed) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    if (from.ss_family == AF_INET)
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
    else
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr, text, sizeof text);
    buf.resize(static_cast<std::size_t>(n));
    return MdnsPacket{std::move(buf), text};
  }
  return std::nullopt;
}

void MulticastLink::wake() {
  std::uint64_t one = 1;
  (void)::write(wake_, &one, sizeof one);
}

std::vector<std::string> MulticastLink::local_addresses() const {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (int family : {AF_INET, AF_INET6}) {
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != family) continue;
      bool allowed = std::any_of(interfaces_.begin(), interfaces_.end(),
                                 [&](const Interface& i) { return i.name == a->ifa_name; });
      if (!allowed) continue;
      char buf[INET6_ADDRSTRLEN] = {};
      const void* addr = family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr)
                                           : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr);
      ::inet_ntop(family, addr, buf, sizeof buf);
      out.push_back(buf);
    }
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace qm::sync_lan::discovery
