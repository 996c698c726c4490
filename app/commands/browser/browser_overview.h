#pragma once

#include <cstdint>
#include <vector>

#include "app/commands/browser/browser_rows.h"

namespace qm::app {

struct AppState;
struct BridgeRecord;

// The overview's rows from its five sources, each read once: the Start menu, the default "https"
// program, the settings, the bridge's connections (none without a bridge) and, for the supported
// rows not connected, the profile folders and one snapshot of the running programs.
std::vector<BrowserRow> build_browser_overview(const AppState& state, BridgeRecord* bridge);

}  // namespace qm::app
