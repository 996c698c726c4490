#pragma once

#include <filesystem>
#include <memory>

namespace qm::os {
class Desktop;
}

namespace qm::app {

class Shell;
class StateStore;
struct AppState;
struct BridgeRecord;
struct BridgeStartPorts;
struct FieldReportPorts;

// The browser bridge at start: its record, with the pipe server over the machine's pipes, the
// desktop's processes and session, and the program's own file; the browser commands' view of the
// machine; the website-symbol asker among the capture's. Registered in `records`.
void install_bridge_wiring(os::Desktop& desktop, AppState& state, StateStore& records,
                           const std::filesystem::path& data_dir);

// Where the extension's field reports go: the foreground and windows of the desktop, the field
// watch in the process-wide slot. None without the platform's foreground object.
FieldReportPorts field_report_ports(os::Desktop& desktop, AppState& state);

// The set-up's ports that the bridge fills: its switch, its event sink (`note_browser` over the
// settings and the windows) and its pipe server. A start without the record keeps the ports it had.
void connect_bridge_start(BridgeStartPorts& ports, const std::shared_ptr<BridgeRecord>& record, Shell& shell,
                          AppState& state);

}  // namespace qm::app
