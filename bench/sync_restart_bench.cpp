// The outside-Wi-Fi switch with 20 live sessions on the simulated network: from `restart_sync_node`
// (the relay switched on or off, so the node rebinds and every session ends) until each of the 20
// paired phones has a session with this computer again, each phone dialing once (again when
// refused as busy) (goal: under 1 s beyond the floor), beside the floor: the same 20 dials, each
// replacing the phone's session, without the restart. The figures are wall time; the simulated network adds no delay of its own.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/shell/headless_shell.h"
#include "app/sync/restart_sync_node.h"
#include "app/sync/sync_service.h"
#include "bench/sync_bench_desk.h"
#include "bench/sync_bench_store.h"
#include "core/settings/app_settings.h"
#include "core/store/sync/sync_rows.h"
#include "runtime/bounded_channel.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/discovery/mdns_link.h"
#include "sync_lan/node/node_dial.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/testing/simulated_network.h"

namespace {

using namespace qm;
using namespace std::chrono_literals;

constexpr int kPhones = 20;
constexpr const char* kDeskIp = "192.168.1.10";
constexpr const char* kRelay = "https://relay.example.net/";

// One phone's dial; the node answers "busy" to handshakes beyond the ones it takes at once, and
// a phone so refused dials again a millisecond later, as its own retry would.
runtime::Task<void> dial(sync_lan::DialRequest request) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto dialing = sync_lan::connect_paired_device(request.node, request.device_id, request.direct);
    auto dialed = co_await std::move(dialing);
    if (dialed.outcome || dialed.outcome.error().kind != sync_lan::NodeError::Kind::Busy) co_return;
    co_await runtime::sleep_for(1ms);
  }
}

// This computer with sync running and 20 paired phones, each with its node on the network and a
// live session with it.
struct World {
  World() {
    net.set_default_conditions({.latency = 0ms});
    net.add_relay(kRelay);
    for (int i = 0; i < kPhones; ++i)
      phones.emplace_back(rt, net, "phone-" + std::to_string(i), "192.168.1." + std::to_string(20 + i),
                          static_cast<std::uint8_t>(i + 2));
    store = bench::open_sync_bench_store("restart", nullptr);
    if (!store.failure.empty()) {
      failure = store.failure;
      return;
    }
    for (int i = 0; i < kPhones; ++i) {
      if (!phones[i].node()) {
        failure = "a phone's node did not start";
        return;
      }
      PairedDevice device;
      device.id = phones[i].node()->device_id;
      device.public_key = phones[i].node()->public_key;
      device.shown = {"Phone " + std::to_string(i), "Android"};
      device.kind_flag = true;
      device.paired_at = SyncTime(std::chrono::milliseconds(1'700'000'000'000LL + i));
      device.endpoint_id = phones[i].endpoint_id();
      auto kept = keep_sync_device(*store.store, device, std::nullopt);
      if (!kept || !*kept) {
        failure = "a paired phone was not kept";
        return;
      }
    }
    parts = bench::desk_parts(rt, net, kDeskIp, store.store, [this] { return settings; }, shell, kRelay, mdns);
    if (!bench::run_to_end(rt, app::run_sync_lan(lan, parts), 1min) || !desk()) {
      failure = "sync did not start";
      return;
    }
    // Each phone keeps this computer, as its own keep of the pairing would.
    PairedDevice us;
    us.id = desk()->device_id;
    us.public_key = desk()->public_key;
    us.endpoint_id = sync_lan::node_endpoint_id(*desk());
    for (auto& phone : phones) phone.paired->devices.push_back(us);
    if (!dial_all()) failure = "the first sessions did not open";
  }
  ~World() {
    app::stop_sync(*lan);
    phones.clear();
    for (int i = 0; i < 10; ++i) rt.advance(1s);
    std::error_code ignored;
    if (!store.folder.empty()) std::filesystem::remove_all(store.folder, ignored);
  }

  std::shared_ptr<sync_lan::SyncNode> desk() {
    std::lock_guard lock(lan->running_lock);
    return lan->running ? lan->running->node.node() : nullptr;
  }
  // The connection of each session this computer has now.
  std::map<std::string, std::shared_ptr<sync_lan::Connection>> sessions() {
    const std::shared_ptr<sync_lan::SyncNode> node = desk();
    std::map<std::string, std::shared_ptr<sync_lan::Connection>> now;
    std::lock_guard lock(node->session_lock);
    for (const auto& [id, entry] : node->sessions) now[id] = entry.connection;
    return now;
  }
  // Every phone dials once; done when each has a session here other than the one it had.
  bool dial_all() {
    const auto before = sessions();
    const std::shared_ptr<sync_lan::SyncNode> node = desk();
    std::vector<sync_lan::SocketAddress> at;
    {
      std::lock_guard lock(node->endpoint_lock);
      at = node->endpoint->sockets();
    }
    for (auto& phone : phones) {
      sync_lan::DialRequest request{node->device_id, at, phone.node()};
      runtime::spawn(rt, dial(std::move(request)));
    }
    const bool back = bench::run_until(rt, [&] {
      const auto now = sessions();
      if (now.size() != kPhones) return false;
      for (const auto& [id, connection] : now) {
        auto old = before.find(id);
        if (old != before.end() && old->second == connection) return false;
      }
      return true;
    }, 1min);
    for (auto& phone : phones)
      while (phone.started->events->try_receive()) {
      }
    return back;
  }
  // The switch turned the other way: the relay on or off, so the node rebinds.
  bool switch_outside_wifi() {
    settings.sync_outside_wifi = !settings.sync_outside_wifi;
    auto restarted = std::make_shared<bool>(false);
    auto restart = [](std::shared_ptr<app::SyncLan> lan, std::shared_ptr<app::SyncServiceParts> parts,
                      std::shared_ptr<bool> ok) -> runtime::Task<void> {
      auto done = co_await app::restart_sync_node(std::move(lan), std::move(parts), nullptr);
      *ok = done.has_value();
    };
    return bench::run_to_end(rt, restart(lan, parts, restarted), 1min) && *restarted;
  }

  runtime::Runtime rt{{.driven = true}};
  sync_lan::SimulatedNetwork net{rt, 7};
  std::shared_ptr<sync_lan::discovery::MemoryLan> mdns = std::make_shared<sync_lan::discovery::MemoryLan>();
  std::vector<bench::Computer> phones;
  app::HeadlessShell shell;
  bench::SyncBenchStore store;
  AppSettings settings;
  std::shared_ptr<app::SyncLan> lan = std::make_shared<app::SyncLan>();
  std::shared_ptr<app::SyncServiceParts> parts;
  std::string failure;
};

void switch_to_sessions_back_with_20_phones(benchmark::State& state) {
  World world;
  if (!world.failure.empty()) return state.SkipWithError(world.failure.c_str());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!world.switch_outside_wifi()) return state.SkipWithError("the restart failed");
    if (!world.sessions().empty()) return state.SkipWithError("the rebind left sessions");
    if (!world.dial_all()) return state.SkipWithError("the sessions did not come back");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(switch_to_sessions_back_with_20_phones)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: one dial per phone, each replacing its session.
void one_dial_per_phone(benchmark::State& state) {
  World world;
  if (!world.failure.empty()) return state.SkipWithError(world.failure.c_str());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!world.dial_all()) return state.SkipWithError("the sessions did not come back");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(one_dial_per_phone)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
