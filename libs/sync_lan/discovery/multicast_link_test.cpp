#include "sync_lan/discovery/multicast_link.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "runtime/bounded_channel.h"
#include "sync_lan/discovery/dns_sd_responder.h"

namespace qm::sync_lan::discovery {
namespace {

using namespace std::chrono_literals;

// Brings up loopback with multicast inside a fresh network namespace, so no packet leaves it.
bool private_loopback() {
  if (::unshare(CLONE_NEWNET) != 0) return false;
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP | IFF_MULTICAST);
  ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  ::close(fd);
  return ok;
}

ServiceRecord record(const std::string& id) {
  ServiceRecord r;
  r.service_type = "_quillmere-sync._udp.local.";
  r.instance_name = id;
  r.host_name = id + ".local.";
  r.auto_addresses = true;
  r.port = 4711;
  r.properties = {{"v", "10"}, {"e", "ep"}};
  return r;
}

// The child's checks; its exit code says which failed.
int two_responders_on_loopback() {
  if (!private_loopback()) return 99;
  auto a_link = MulticastLink::open({"lo"});
  auto b_link = MulticastLink::open({"lo"});
  if (!a_link || !b_link) return 10;
  DnsSdResponder a(std::move(*a_link));
  DnsSdResponder b(std::move(*b_link));
  auto events = a.browse("_quillmere-sync._udp.local.");
  if (!events) return 11;
  auto started = std::chrono::steady_clock::now();
  if (!b.register_service(record("bb"))) return 12;
  auto wait_for = [&](MdnsEvent::Kind kind) -> std::optional<MdnsEvent> {
    auto until = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < until) {
      if (auto e = (*events)->try_receive()) {
        if (e->kind == kind) return e;
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    return std::nullopt;
  };
  auto found = wait_for(MdnsEvent::Kind::ServiceResolved);
  if (!found) return 13;
  if (std::chrono::steady_clock::now() - started > 1s) return 14;
  const auto& addresses = found->service.addresses;
  if (std::find(addresses.begin(), addresses.end(), "127.0.0.1") == addresses.end()) return 15;
  if (found->service.port != 4711) return 16;
  if (!b.unregister("bb._quillmere-sync._udp.local.")) return 17;
  if (!wait_for(MdnsEvent::Kind::ServiceRemoved)) return 18;
  return 0;
}

// Python's zeroconf on 127.0.0.1 resolves our announcement, and our browser finds its own.
int interop_with_python_zeroconf() {
  if (!private_loopback()) return 99;
  auto ours = MulticastLink::open({"lo"});
  auto browsing = MulticastLink::open({"lo"});
  if (!ours || !browsing) return 10;
  DnsSdResponder announcer(std::move(*ours));
  DnsSdResponder browser(std::move(*browsing));
  auto events = browser.browse("_quillmere-sync._udp.local.");
  if (!events) return 11;
  auto announced = record("aa");
  announced.properties = {{"v", "10"}, {"n", "Desk"}, {"e", "ep-aa"}};
  if (!announcer.register_service(announced)) return 12;
  const std::string command = std::string("/usr/bin/python3 ") + QM_SOURCE_DIR "/tests/vectors/mdns_peer.py aa zz 2";
  FILE* peer = ::popen(command.c_str(), "r");
  if (!peer) return 13;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, peer) != nullptr;
  const int peer_status = ::pclose(peer);
  if (!read || peer_status != 0) return 14;
  // Its addresses are ours on loopback: 127.0.0.1, and ::1 where the namespace has IPv6.
  const std::string seen(line);
  if (seen != "10 Desk ep-aa 4711 127.0.0.1\n" && seen != "10 Desk ep-aa 4711 127.0.0.1,::1\n") {
    std::fprintf(stderr, "python saw: %s", line);
    return 15;
  }
  while (auto e = (*events)->try_receive()) {
    if (e->kind == MdnsEvent::Kind::ServiceResolved && e->full_name == "zz._quillmere-sync._udp.local." &&
        e->service.port == 5000 && e->service.addresses == std::vector<std::string>{"127.0.0.1"})
      return 0;
  }
  return 16;
}

// Runs `check` in a child process, whose exit code is the number of the check that failed.
void in_private_namespace(int (*check)()) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(check());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "no network namespace could be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed check " << WEXITSTATUS(status);
}

TEST(MulticastLink, TwoRespondersInAPrivateNamespaceFindEachOtherAndSeeTheGoodbye) {
  in_private_namespace(two_responders_on_loopback);
}

TEST(MulticastLink, PythonZeroconfResolvesUsAndWeFindItsRegistration) {
  in_private_namespace(interop_with_python_zeroconf);
}

TEST(MdnsInterfaces, AreTheUpMulticastInterfacesOfTheLocalNetwork) {
  constexpr unsigned kUp = IFF_UP | IFF_MULTICAST;
  const std::vector<InterfaceAddress> addresses{
      {"lo", kUp | IFF_LOOPBACK, "127.0.0.1"},
      {"eth0", kUp, "203.0.113.4"},   // public: not yet
      {"wg0", IFF_UP, "10.8.0.2"},    // no multicast
      {"eth1", IFF_MULTICAST, "192.168.1.9"},  // down
      {"wlan0", kUp, "192.168.1.10"},
      {"eth0", kUp, "fe80::1"},       // link-local: now it is
      {"wlan0", kUp, "fe80::2"},      // listed once
      {"docker0", kUp, "not an address"},
  };
  EXPECT_EQ(mdns_interfaces_of(addresses), (std::vector<std::string>{"wlan0", "eth0"}));
}

TEST(MulticastLink, AnInterfaceThatDoesNotExistIsRefused) {
  auto link = MulticastLink::open({"no-such-if0"});
  ASSERT_FALSE(link);
  EXPECT_NE(link.error().find("no-such-if0"), std::string::npos);
}

}  // namespace
}  // namespace qm::sync_lan::discovery
