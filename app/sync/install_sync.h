#pragma once

#include <memory>
#include <string_view>

namespace qm {
struct AppSettings;
class PolicyReader;
}  // namespace qm

namespace qm::runtime {
class Runtime;
}
namespace qm::sync_lan {
class P2pTransport;
}

namespace qm::app {

class Shell;
class StateStore;
struct AppState;
struct SyncLan;

// Sync's install step: the one `SyncLan` of the run, its paired devices read from the store, its
// relay and offer limits from the settings and policy, registered with `records`; beside it the
// run's `WakeRing` over the store, the settings and the policy.
std::shared_ptr<SyncLan> install_sync(AppState& state, StateStore& records, const AppSettings& settings,
                                      const PolicyReader& policy, std::string_view default_relay_url);

// The same, with what resuming starts sync with (`service_parts`): the store, the settings and
// the policy read at each use, the shell, `runtime`, and the node's `transport` (none: a start
// logs that it is skipped), kept with the parts. Registered with `records`.
std::shared_ptr<SyncLan> install_sync_with_start(Shell& shell, AppState& state, StateStore& records,
                                                 const AppSettings& settings,
                                                 std::shared_ptr<const PolicyReader> policy, runtime::Runtime& runtime,
                                                 std::string_view default_relay_url,
                                                 std::shared_ptr<sync_lan::P2pTransport> transport = nullptr);

}  // namespace qm::app
