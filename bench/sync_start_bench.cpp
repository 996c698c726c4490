// Sync's start with 50 paired devices on the simulated network: `run_sync_lan` from its spawn
// until the running sync is stored (goal: under 50 ms), the paired devices read, the identity
// loaded, the node bound, its tasks and the announcement and browse (on an in-memory LAN)
// started. Each round stops sync again outside the timing; the identity is made once before.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "app/shell/headless_shell.h"
#include "app/sync/sync_service.h"
#include "bench/sync_bench_desk.h"
#include "bench/sync_bench_store.h"
#include "core/settings/app_settings.h"
#include "core/store/sync/sync_rows.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/discovery/mdns_link.h"
#include "sync_lan/testing/simulated_network.h"

namespace {

using namespace qm;
using namespace std::chrono_literals;

constexpr int kPaired = 50;
constexpr const char* kDeskIp = "192.168.1.10";
constexpr const char* kRelay = "https://relay.example.net/";

// A computer's store with 50 paired devices (phones and computers in turn, each with its key and
// endpoint), and what its start stands on.
struct World {
  World() {
    net.add_relay(kRelay);
    store = bench::open_sync_bench_store("start", nullptr);
    if (!store.failure.empty()) {
      failure = store.failure;
      return;
    }
    for (int i = 0; i < kPaired; ++i) {
      PairedDevice device;
      device.id = "device-" + std::to_string(i);
      device.public_key.fill(static_cast<std::uint8_t>(i + 1));
      device.shown = {"Device " + std::to_string(i), i % 2 ? "Windows" : "Android"};
      device.kind_flag = i % 2 == 0;
      device.paired_at = SyncTime(std::chrono::milliseconds(1'700'000'000'000LL + i));
      device.endpoint_id = "endpoint-" + std::to_string(i);
      auto kept = keep_sync_device(*store.store, device, std::nullopt);
      if (!kept || !*kept) {
        failure = "a paired device was not kept";
        return;
      }
    }
    parts = bench::desk_parts(rt, net, kDeskIp, store.store, [] { return AppSettings{}; }, shell, kRelay, mdns);
  }
  ~World() {
    app::stop_sync(*lan);
    for (int i = 0; i < 10; ++i) rt.advance(1s);
    std::error_code ignored;
    if (!store.folder.empty()) std::filesystem::remove_all(store.folder, ignored);
  }
  bool running() {
    std::lock_guard lock(lan->running_lock);
    return lan->running.has_value();
  }
  // One start and its stop, outside any timing: the identity is made and stored.
  bool first_start() {
    const bool started = bench::run_to_end(rt, app::run_sync_lan(lan, parts), 2s) && running();
    stop();
    return started;
  }
  void stop() {
    app::stop_sync(*lan);
    for (int i = 0; i < 3; ++i) rt.advance(1s);
  }

  runtime::Runtime rt{{.driven = true}};
  sync_lan::SimulatedNetwork net{rt};
  std::shared_ptr<sync_lan::discovery::MemoryLan> mdns = std::make_shared<sync_lan::discovery::MemoryLan>();
  app::HeadlessShell shell;
  bench::SyncBenchStore store;
  std::shared_ptr<app::SyncLan> lan = std::make_shared<app::SyncLan>();
  std::shared_ptr<app::SyncServiceParts> parts;
  std::string failure;
};

void start_to_running_with_50_paired(benchmark::State& state) {
  World world;
  if (!world.failure.empty()) return state.SkipWithError(world.failure.c_str());
  if (!world.first_start()) return state.SkipWithError("the first start failed");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ended = bench::run_to_end(world.rt, app::run_sync_lan(world.lan, world.parts), 2s);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ended || !world.running() || world.lan->start_failed) return state.SkipWithError("the start failed");
    {
      std::shared_lock lock(world.lan->paired_devices->lock);
      if (world.lan->paired_devices->devices.size() != kPaired) return state.SkipWithError("not all devices read");
    }
    world.stop();
  }
}
BENCHMARK(start_to_running_with_50_paired)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
