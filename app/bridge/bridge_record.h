#pragma once

#include <memory>
#include <string_view>

#include "app/bridge/bridge_state.h"
#include "app/bridge/browser_system.h"
#include "app/bridge/field_reports.h"
#include "app/bridge/waiter_threads.h"

namespace qm::app {

class BrowserPipeServer;

// The browser bridge's record, kept from start-up to exit: its shared state (the connections, their
// queues, the awaited answers, the switch and whether the pipe is served). Its pipe server is
// owned by the exit's stop steps, which end it.
struct BridgeRecord : BridgeState {
  static constexpr std::string_view kStateName = "the browser bridge's record";

  // The pipe server, made by the install step and started by the set-up.
  std::weak_ptr<BrowserPipeServer> server;

  // The browser commands' view of the machine, filled by start-up.
  BrowserSystem system;
  // Where the event sink hands the extension's field reports, filled by start-up.
  FieldReportPorts field_reports;
  RunningSince running_since;
  // The waits for website symbols, ended at the exit.
  std::shared_ptr<WaiterThreads> favicon_waiters = std::make_shared<WaiterThreads>();
};

}  // namespace qm::app
