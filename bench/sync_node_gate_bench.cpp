// The gate's verdict on 10,000 strangers' endpoint ids (no offer open, 200 paired devices),
// beside the paired devices' lookup alone that the verdict starts with: what the gate adds to a
// refusal is the pairing slot's lock. Then the same 10,000 strangers dialing over the simulated
// network with zero latency: the node turning each away in the handshake, beside a bare endpoint
// of the transport that accepts each and closes it (goal: within 1.2 times).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/testing/simulated_network.h"

namespace {

using namespace qm::sync_lan;

std::string endpoint_text(int n) {
  EndpointId id;
  for (std::size_t i = 0; i < 4; ++i) id.key[i] = static_cast<std::uint8_t>(n >> (8 * i));
  id.key[31] = 0xAB;
  return id.to_text();
}

// The paired devices by endpoint id, as the sync service's list answers.
class PairedByEndpoint final : public DeviceDirectory {
 public:
  std::optional<qm::noise::Key> public_key_of(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> device_id_of_key(const qm::noise::Key&) const override { return std::nullopt; }
  std::optional<std::string> device_id_of_endpoint(std::string_view id) const override {
    auto found = ids.find(id);
    if (found == ids.end()) return std::nullopt;
    return found->second;
  }
  std::optional<DeviceAddress> address_of(std::string_view) const override { return std::nullopt; }
  std::map<std::string, std::string, std::less<>> ids;
};

struct World {
  World() {
    for (int i = 0; i < 200; ++i) paired->ids[endpoint_text(1'000'000 + i)] = "device-" + std::to_string(i);
    for (int i = 0; i < 10'000; ++i) strangers.push_back(endpoint_text(i));
    node.directory = paired;
  }
  std::shared_ptr<PairedByEndpoint> paired = std::make_shared<PairedByEndpoint>();
  std::vector<std::string> strangers;
  SyncNode node;
};

void gate_refusals(benchmark::State& state) {
  World world;
  for (auto _ : state)
    for (const auto& id : world.strangers) benchmark::DoNotOptimize(gate_admits(world.node, id));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.strangers.size()));
}
BENCHMARK(gate_refusals)->Unit(benchmark::kMicrosecond);

void directory_lookups(benchmark::State& state) {
  World world;
  for (auto _ : state)
    for (const auto& id : world.strangers) benchmark::DoNotOptimize(world.node.directory->device_id_of_endpoint(id));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(world.strangers.size()));
}
BENCHMARK(directory_lookups)->Unit(benchmark::kMicrosecond);

using qm::runtime::Task;
using namespace std::chrono_literals;

constexpr int kStrangers = 10'000;
// Dials in flight at once: fewer than the node's permits, so that none is turned away as busy.
constexpr int kWave = 10;

template <typename T>
Task<void> store(Task<T> task, std::shared_ptr<std::optional<T>> out) {
  out->emplace(co_await std::move(task));
}

// Runs on the network's clock until the task has ended.
template <typename T>
T run(qm::runtime::Runtime& rt, Task<T> task) {
  auto out = std::make_shared<std::optional<T>>();
  qm::runtime::spawn(rt, store(std::move(task), out));
  rt.run_until_idle();
  while (!*out) rt.advance(1ms);
  return std::move(**out);
}

// A transport endpoint that accepts every connection it is offered and closes it.
Task<void> accept_every(std::shared_ptr<Endpoint> endpoint) {
  for (;;) {
    auto incoming = co_await endpoint->accept();
    if (!incoming) co_return;
    auto connection = co_await incoming->accept();
    if (connection) (void)(*connection)->close(0, "");
  }
}

Task<void> dial_once(std::shared_ptr<Endpoint> from, DialAddress to, std::shared_ptr<int> done) {
  (void)co_await from->connect(std::move(to), kSyncAlpn);
  ++*done;
}

struct Network {
  Network() {
    net.set_default_conditions({.latency = 0ms});
    for (int i = 0; i < kWave; ++i) {
      EndpointOptions options;
      options.secret[0] = static_cast<std::uint8_t>(100 + i);
      options.alpns = {kSyncAlpn};
      strangers.push_back(*run(rt, net.host("192.168.2." + std::to_string(i + 1)).bind(std::move(options))));
    }
  }
  ~Network() {
    for (auto& stranger : strangers) qm::runtime::spawn(rt, stranger->close());
    rt.advance(10s);
  }

  // Every stranger's dials, kWave at a time, each wave run to its end on the clock.
  void dial_all(const std::shared_ptr<Endpoint>& target) {
    const DialAddress address{target->id(), std::nullopt, target->sockets()};
    for (int sent = 0; sent < kStrangers; sent += kWave) {
      auto done = std::make_shared<int>(0);
      for (const auto& stranger : strangers) qm::runtime::spawn(rt, dial_once(stranger, address, done));
      rt.run_until_idle();
      while (*done < kWave) rt.advance(1ms);
    }
  }

  qm::runtime::Runtime rt{{.driven = true}};
  SimulatedNetwork net{rt, 7};
  std::vector<std::shared_ptr<Endpoint>> strangers;
};

void node_turns_strangers_away(benchmark::State& state) {
  Network network;
  World world;
  auto node = std::make_shared<SyncNode>();
  node->runtime = &network.rt;
  node->transport = &network.net.host("192.168.1.10");
  node->endpoint_secret[0] = 1;
  node->directory = world.paired;
  SyncNodeOwner owner(node);
  auto bound = run(network.rt, bind_endpoint(node, std::nullopt, 0));
  if (!bound) return state.SkipWithError("the node's endpoint did not bind");
  {
    std::lock_guard lock(node->endpoint_lock);
    node->endpoint = *bound;
  }
  spawn_node_tasks(node);
  for (auto _ : state) network.dial_all(*bound);
  state.SetItemsProcessed(state.iterations() * kStrangers);
  owner = {};
  node.reset();
  network.rt.advance(10s);
}
BENCHMARK(node_turns_strangers_away)->Unit(benchmark::kMillisecond)->Iterations(3);

void transport_accepts_strangers(benchmark::State& state) {
  Network network;
  EndpointOptions options;
  options.secret[0] = 1;
  options.alpns = {kSyncAlpn};
  auto endpoint = *run(network.rt, network.net.host("192.168.1.10").bind(std::move(options)));
  qm::runtime::spawn(network.rt, accept_every(endpoint));
  for (auto _ : state) network.dial_all(endpoint);
  state.SetItemsProcessed(state.iterations() * kStrangers);
  qm::runtime::spawn(network.rt, endpoint->close());
  network.rt.advance(10s);
}
BENCHMARK(transport_accepts_strangers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
