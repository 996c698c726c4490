#pragma once

#include <memory>

#include "app/bridge/browser_pipe_server.h"

namespace qm::app {

class StateStore;
struct AppState;
struct BridgeRecord;

// The bridge's install step: its record joins `records` with its pipe server, made but not
// started; the exit's stop steps end the server.
std::shared_ptr<BridgeRecord> install_bridge(AppState& state, StateStore& records, BridgeParts parts);

// Starts the record's pipe server (the set-up step, after the registration and the switch).
void spawn_browser_bridge(BridgeRecord& record);

}  // namespace qm::app
