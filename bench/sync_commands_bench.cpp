// The sync page's commands through the program's dispatcher, with this computer's sync node
// running on the simulated network: `sync_view` with 200 paired devices and 20 computers showing
// a code (goal 2 ms), and a join by code from the command to its answer with another computer's
// node (goal: within 50 ms of the bare exchange), beside that exchange alone (`join_pairing`).
// Every join pairs the same computer again with a new code: its row is replaced and its session
// opened anew. The figures are wall time; the simulated network adds no delay of its own.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "base/clock.h"
#include "bench/sync_bench_desk.h"
#include "bench/sync_bench_store.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "runtime/bounded_channel.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/node/pairing_join.h"
#include "sync_lan/testing/simulated_network.h"

namespace {

using namespace qm;
using namespace std::chrono_literals;

// This computer: its store, sync's record with the node running, the dispatcher over the
// program's table; the desk beside it on the network shows a code.
struct World {
  runtime::Runtime rt{{.driven = true}};
  sync_lan::SimulatedNetwork net{rt, 7};
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  bench::SyncBenchStore store = bench::open_sync_bench_store("sync-commands", clock);
  std::shared_ptr<app::AppState> state = std::make_shared<app::AppState>();
  std::shared_ptr<app::SyncLan> lan = std::make_shared<app::SyncLan>();
  app::HeadlessShell shell;
  app::RuntimeSource source = [this]() -> runtime::Runtime& { return rt; };
  std::optional<bench::Computer> own;
  std::optional<bench::Computer> desk;
  int codes = 0;

  World() {
    state->store = store.store;
    state->clock = clock;
    shell.state().manage(state);
    shell.state().manage(lan);
    shell.set_invoke_handler(
        [this](app::Invoke invoke) { return app::dispatch_command(std::move(invoke), app::program_command_table(), source); });
    shell.open_window("settings");
    own.emplace(rt, net, "own-id", "192.168.1.30", 1);
    desk.emplace(rt, net, "desk-id", "192.168.1.10", 2);
    auto parts = std::make_shared<app::SyncServiceParts>();
    parts->runtime = &rt;
    parts->store = store.store;
    parts->clock = clock;
    parts->settings = [] { return AppSettings{}; };
    parts->policy = std::make_shared<bench::NoPolicy>();
    parts->shell = &shell;
    lan->service_parts = parts;
    lan->paired_devices = own->paired;
    if (own->started) {
      std::lock_guard lock(lan->running_lock);
      lan->running.emplace("own-id", std::move(own->started->events), own->started->node);
    }
    // The desk keeps this computer, as its own keep of the pairing would.
    PairedDevice us;
    us.id = "own-id";
    us.public_key = own->node()->public_key;
    us.endpoint_id = own->endpoint_id();
    desk->paired->devices.push_back(us);
    std::lock_guard lock(lan->discovered_lock);
    lan->discovered_devices["desk-id"] = {desk->endpoint_id(), desk->node()->endpoint->sockets(), "Desk", true};
  }
  ~World() {
    {
      std::lock_guard lock(lan->running_lock);
      lan->running.reset();
    }
    own.reset();
    desk.reset();
    for (int i = 0; i < 5; ++i) rt.advance(1s);
    std::error_code ignored;
    std::filesystem::remove_all(store.folder, ignored);
  }

  void pair_devices(int count) {
    std::unique_lock lock(lan->paired_devices->lock);
    for (int i = 0; i < count; ++i) {
      PairedDevice& d = lan->paired_devices->devices.emplace_back();
      d.id = "device-" + std::to_string(i);
      d.shown = {"Phone " + std::to_string(i), "Android"};
      d.kind_flag = true;
      d.endpoint_id = "endpoint-" + std::to_string(i);
    }
  }
  void show_codes(int count) {
    std::lock_guard lock(lan->discovered_lock);
    for (int i = 0; i < count; ++i)
      lan->discovered_devices["found-" + std::to_string(i)] = {"ep-" + std::to_string(i), {}, "Desk", true};
  }
  // Nobody reads the nodes' events here: their channels are emptied, so no session waits on them.
  void drain_events() {
    {
      std::lock_guard lock(lan->running_lock);
      if (lan->running && lan->running->node_events)
        while (lan->running->node_events->try_receive()) {
        }
    }
    if (desk->started && desk->started->events)
      while (desk->started->events->try_receive()) {
      }
  }
  std::string next_code() {
    const std::string digits = std::to_string(100000 + codes++);
    desk->offer(digits);
    return digits;
  }
  // The call's answer, the runtime moved on until it comes.
  std::optional<app::Answer> run(const std::string& command, const nlohmann::ordered_json& args) {
    auto call = shell.invoke("settings", command, args);
    for (int i = 0; i < 10000 && !call.answer(); ++i) {
      rt.run_until_idle();
      if (!call.answer()) rt.advance(1ms);
    }
    return call.answer();
  }
};

void sync_view_through_the_dispatcher(benchmark::State& state) {
  World world;
  world.pair_devices(200);
  world.show_codes(20);
  for (auto _ : state) {
    auto answer = world.shell.invoke("settings", "sync_view", nlohmann::ordered_json::object()).answer();
    if (!answer || !answer->ok) {
      state.SkipWithError("sync_view failed");
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(sync_view_through_the_dispatcher)->Unit(benchmark::kMicrosecond);

void join_through_the_command(benchmark::State& state) {
  World world;
  if (!world.own->started || !world.desk->started) {
    state.SkipWithError("the nodes did not start");
    return;
  }
  for (auto _ : state) {
    auto answer = world.run("sync_join_pairing", {{"code", world.next_code()}});
    if (!answer || !answer->ok) {
      state.SkipWithError(answer ? answer->text.c_str() : "no answer");
      break;
    }
    // The paired desk is no candidate for the next join: it shows its code as a new computer.
    {
      std::unique_lock lock(world.lan->paired_devices->lock);
      world.lan->paired_devices->devices.clear();
    }
    world.drain_events();
  }
}
BENCHMARK(join_through_the_command)->Unit(benchmark::kMillisecond);

void join_pairing_alone(benchmark::State& state) {
  World world;
  if (!world.own->started || !world.desk->started) {
    state.SkipWithError("the nodes did not start");
    return;
  }
  for (auto _ : state) {
    const std::string code = world.next_code();
    auto out = std::make_shared<std::optional<bool>>();
    auto join = [](std::shared_ptr<sync_lan::SyncNode> node, sync_lan::JoinTarget target,
                   sync_protocol::PairingSecret secret, decltype(out) out) -> runtime::Task<void> {
      auto joining = sync_lan::join_pairing(std::move(node), std::move(target), std::move(secret));
      auto joined = co_await std::move(joining);
      out->emplace(joined.has_value());
    };
    sync_lan::JoinTarget target{world.desk->endpoint_id(), world.desk->node()->endpoint->sockets(), std::nullopt};
    sync_protocol::PairingSecret secret{sync_protocol::PairingSecret::Code{code}};
    runtime::spawn(world.rt, join(world.own->node(), std::move(target), std::move(secret), out));
    for (int i = 0; i < 10000 && !*out; ++i) {
      world.rt.run_until_idle();
      if (!*out) world.rt.advance(1ms);
    }
    if (!*out || !**out) {
      state.SkipWithError("the join failed");
      break;
    }
  }
}
BENCHMARK(join_pairing_alone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
