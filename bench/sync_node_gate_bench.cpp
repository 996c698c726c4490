// The gate's verdict on 10,000 strangers' endpoint ids (no offer open, 200 paired devices),
// beside the paired devices' lookup alone that the verdict starts with: what the gate adds to a
// refusal is the pairing slot's lock. The transport's own accept is not measured here: the
// simulated network is a test helper.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "sync_lan/node/node_endpoint.h"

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

}  // namespace

BENCHMARK_MAIN();
