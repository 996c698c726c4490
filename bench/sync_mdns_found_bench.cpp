// From registering an announcement to the browser's resolved service, between two of our
// responders on loopback (goal: under 100 ms). It runs inside a network namespace of its own
// (root only) so no packet leaves the machine.

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "runtime/bounded_channel.h"
#include "sync_lan/discovery/dns_sd_responder.h"
#include "sync_lan/discovery/multicast_link.h"

namespace {

using namespace qm::sync_lan::discovery;
using namespace std::chrono_literals;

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

void BM_AnnouncementToFound(benchmark::State& state) {
  auto a_link = MulticastLink::open({"lo"});
  auto b_link = MulticastLink::open({"lo"});
  if (!a_link || !b_link) {
    state.SkipWithError("no multicast on loopback");
    return;
  }
  DnsSdResponder a(std::move(*a_link));
  DnsSdResponder b(std::move(*b_link));
  auto events = b.browse("_quillmere-sync._udp.local.");
  int n = 0;
  for (auto _ : state) {
    ServiceRecord r;
    r.service_type = "_quillmere-sync._udp.local.";
    r.instance_name = "bench" + std::to_string(++n);
    r.host_name = r.instance_name + ".local.";
    r.auto_addresses = true;
    r.port = 4000;
    r.properties = {{"v", "10"}};
    auto start = std::chrono::steady_clock::now();
    (void)a.register_service(r);
    for (;;) {
      auto e = (*events)->try_receive();
      if (e && e->kind == MdnsEvent::Kind::ServiceResolved && e->full_name == r.full_name()) break;
      if (!e) std::this_thread::sleep_for(50us);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    (void)a.unregister(r.full_name());
  }
}
BENCHMARK(BM_AnnouncementToFound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  if (!private_loopback()) {
    std::fprintf(stderr, "needs root for a network namespace of its own\n");
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
