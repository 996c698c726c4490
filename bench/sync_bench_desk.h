#pragma once

// What the sync benchmarks that stand this computer's sync on the simulated network share: a
// policy that sets nothing, other devices' nodes, this computer's start parts, and running the
// driven runtime to an end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "runtime/runtime.h"
#include "runtime/task_fwd.h"
#include "sync_lan/discovery/mdns_link.h"
#include "sync_lan/testing/simulated_network.h"

namespace qm::app {
class Shell;
}  // namespace qm::app

namespace qm::bench {

class NoPolicy final : public PolicyReader {
 public:
  PolicyValue policy_value(PolicyValueName) const override { return {}; }
};

SyncKey key_of(std::uint8_t seed);

// Another device's node on the simulated network at `ip`, started as the program starts its own,
// over a list of paired devices of its own; `started` is empty when it did not start.
struct Computer {
  std::shared_ptr<app::PairedDevices> paired = std::make_shared<app::PairedDevices>();
  std::optional<app::StartedNode> started;

  Computer(runtime::Runtime& rt, sync_lan::SimulatedNetwork& net, const std::string& id, const std::string& ip,
           std::uint8_t seed);
  std::shared_ptr<sync_lan::SyncNode> node() const { return started ? started->node.node() : nullptr; }
  std::string endpoint_id() const;
  // Shows `code` as its pairing code; nobody follows the offer's end.
  void offer(std::string code);
};

// This computer's sync start at `ip` on the simulated network: `store`, the settings as
// `settings` gives them, no policy, `shell`, the relay server `relay` and its mDNS on `mdns`.
std::shared_ptr<app::SyncServiceParts> desk_parts(runtime::Runtime& rt, sync_lan::SimulatedNetwork& net,
                                                  const std::string& ip, std::shared_ptr<ClipDatabase> store,
                                                  std::function<AppSettings()> settings, app::Shell& shell,
                                                  std::string relay,
                                                  std::shared_ptr<sync_lan::discovery::MemoryLan> mdns);

// Runs the driven runtime, its clock 1 ms at a time, until `done` holds or `limit` of the clock
// went by; whether it holds.
template <typename Done>
bool run_until(runtime::Runtime& rt, Done done, std::chrono::milliseconds limit) {
  for (std::chrono::milliseconds passed{0}; passed < limit && !done(); passed += std::chrono::milliseconds(1))
    rt.advance(std::chrono::milliseconds(1));
  return done();
}

// The same until `task` ends.
bool run_to_end(runtime::Runtime& rt, runtime::Task<void> task, std::chrono::milliseconds limit);

}  // namespace qm::bench
