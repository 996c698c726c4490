#pragma once

#include <cstdint>
#include <vector>

#include "platform/field_scan/marked_fields.h"
#include "platform/field_scan/scan_pass.h"

namespace qm::os {
class Monitors;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The monitors in the system's order: each one's whole rectangle (not its work area) and its
// effective DPI; a monitor whose facts cannot be read is left out.
std::vector<MonitorArea> field_scan_monitors(const os::Monitors& monitors);

// What a pass needs to know of one top-level window. An invisible window is read no further; a
// call that fails counts as the harmless answer (not cloaked, not transparent, no bounds).
ScanWindow read_scan_window(const os::Windows& windows, std::uint64_t window);

// Every top-level window, topmost first.
std::vector<ScanWindow> take_window_inventory(const os::Windows& windows);

}  // namespace qm::platform
