#pragma once

#include <memory>
#include <optional>

#include "platform/quic_transport/quic_transport.h"

namespace qm::runtime {
class Runtime;
}

namespace qm::app {

class Shell;
class StateStore;
struct AppState;
struct SyncLan;

// Sync at start: its record (`SyncLan`) with what starting and resuming it stand on, the node
// over the QUIC transport `network` describes (none: no network, and a start logs that it is
// skipped), and the start task on `runtime` unless the policy or the paused setting keeps sync
// off. The exit's stop step ends the running sync. Registered in `records`.
std::shared_ptr<SyncLan> install_sync_wiring(Shell& app, AppState& state, StateStore& records,
                                             runtime::Runtime& runtime,
                                             const std::optional<platform::QuicTransportOptions>& network);

}  // namespace qm::app
