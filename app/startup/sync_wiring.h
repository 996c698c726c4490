#pragma once

#include <memory>
#include <optional>
#include <string>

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
// skipped) with `relay` in place of the build's relay when given, and the start task on `runtime`
// unless the policy or the paused setting keeps sync off. The exit's stop step ends the running
// sync. Registered in `records`.
std::shared_ptr<SyncLan> install_sync_wiring(Shell& app, AppState& state, StateStore& records,
                                             runtime::Runtime& runtime,
                                             const std::optional<platform::QuicTransportOptions>& network,
                                             const std::optional<std::string>& relay = std::nullopt);

// Sync's network as a test sets it through the environment: QUILLMERE_SYNC_ADDRESS, the address
// the node binds (else every interface); QUILLMERE_SYNC_RELAY, a relay in place of the build's;
// QUILLMERE_SYNC_RELAY_TRUST, a PEM certificate trusted for relays beside the system's.
struct SyncNetworkSwitches {
  std::optional<std::string> address;
  std::optional<std::string> relay;
  std::string relay_trust_file;
  // The transport's options: `address` bound, or every interface.
  platform::QuicTransportOptions transport() const;
};
SyncNetworkSwitches sync_network_switches();

}  // namespace qm::app
