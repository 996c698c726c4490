// From registering this computer's announcement to the other computer's `Found`, between two of
// our responders on loopback, the browse through `browse_sync_service` included (goal: under
// 100 ms), beside its floor: one multicast datagram from one link to the other. It runs inside a
// network namespace of its own (root only) so no packet leaves the machine.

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
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/discovery/announcement.h"
#include "sync_lan/discovery/dns_sd_responder.h"
#include "sync_lan/discovery/multicast_link.h"

namespace {

using namespace qm;
using namespace qm::sync_lan;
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
  runtime::Runtime rt{{.worker_threads = 1}};
  DnsSdResponder a(std::move(*a_link));
  DnsSdResponder b(std::move(*b_link));
  auto browsed = b.browse(kSyncServiceType);
  if (!browsed) {
    state.SkipWithError("the browse did not start");
    return;
  }
  auto channel = runtime::make_bounded_channel<BrowseEvent>(64);
  runtime::spawn(rt, browse_sync_service("desk", std::move(*browsed), std::move(channel.sender)));
  int n = 0;
  for (auto _ : state) {
    const std::string instance = "laptop" + std::to_string(++n);
    auto record = service_info(instance, "Laptop", "ep-" + instance, 4000, false);
    if (!record) return state.SkipWithError("no record");
    const auto start = std::chrono::steady_clock::now();
    if (!a.register_service(*record)) return state.SkipWithError("the registration failed");
    for (;;) {
      auto e = channel.receiver.try_receive();
      if (e && e->kind == BrowseEvent::Kind::Found && e->instance_name == instance) break;
      if (!e) std::this_thread::sleep_for(50us);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    (void)a.unregister(record->full_name());
  }
  (void)a.shutdown();
  (void)b.shutdown();
  channel.receiver.close();
  rt.shutdown();
}
BENCHMARK(BM_AnnouncementToFound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The floor: one datagram to the mDNS group, from one link to the other's receive.
void BM_OneDatagramBetweenTheLinks(benchmark::State& state) {
  auto a_link = MulticastLink::open({"lo"});
  auto b_link = MulticastLink::open({"lo"});
  if (!a_link || !b_link) {
    state.SkipWithError("no multicast on loopback");
    return;
  }
  // The link sends on IPv4 and IPv6 alike: each round's first copy to arrive ends it, the
  // other copy is skipped by its number in the next round.
  std::vector<std::uint8_t> packet(200, 0x5a);
  std::uint8_t round = 0;
  for (auto _ : state) {
    packet[0] = ++round;
    (*a_link)->send(packet);
    for (;;) {
      auto got = (*b_link)->receive(1000ms);
      if (!got) return state.SkipWithError("the datagram did not arrive");
      if (!got->bytes.empty() && got->bytes[0] == round) break;
    }
  }
}
BENCHMARK(BM_OneDatagramBetweenTheLinks)->Unit(benchmark::kMicrosecond);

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
