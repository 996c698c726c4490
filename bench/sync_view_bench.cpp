// The sync page's view with 200 paired devices and 20 computers on the network showing a code,
// built and turned into its JSON. The node does not run: a running node needs a network, and the
// simulated one is a test helper.

#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "app/sync/sync_view.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"

namespace {

using namespace qm;

class NoPolicy final : public PolicyReader {
 public:
  PolicyValue policy_value(PolicyValueName) const override { return {}; }
};

struct World {
  World() {
    for (int i = 0; i < 200; ++i) {
      PairedDevice& d = lan.paired_devices->devices.emplace_back();
      d.id = "device-" + std::to_string(i);
      d.shown = {"Phone " + std::to_string(i), "Android"};
      d.kind_flag = true;
      d.endpoint_id = "endpoint-" + std::to_string(i);
    }
    for (int i = 0; i < 20; ++i)
      lan.discovered_devices["found-" + std::to_string(i)] = {"ep-" + std::to_string(i), {}, "Desk", true};
  }
  app::SyncLan lan;
  AppSettings settings;
  NoPolicy policy;
};

void build_view(benchmark::State& state) {
  World world;
  for (auto _ : state) benchmark::DoNotOptimize(app::build_sync_view(world.lan, world.settings, world.policy));
}
BENCHMARK(build_view)->Unit(benchmark::kMicrosecond);

void build_view_and_json(benchmark::State& state) {
  World world;
  for (auto _ : state)
    benchmark::DoNotOptimize(app::answer_sync_view(app::build_sync_view(world.lan, world.settings, world.policy)));
}
BENCHMARK(build_view_and_json)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
