#pragma once

#include <memory>
#include <string_view>

namespace qm {
struct AppSettings;
class PolicyReader;
}  // namespace qm

namespace qm::app {

class StateStore;
struct AppState;
struct SyncLan;

// Sync's install step: the one `SyncLan` of the run, its paired devices read from the store, its
// relay and offer limits from the settings and policy, registered with `records`.
std::shared_ptr<SyncLan> install_sync(AppState& state, StateStore& records, const AppSettings& settings,
                                      const PolicyReader& policy, std::string_view default_relay_url);

}  // namespace qm::app
