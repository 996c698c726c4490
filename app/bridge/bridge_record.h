#pragma once

#include <atomic>
#include <memory>
#include <string_view>

namespace qm::app {

class BrowserPipeServer;

// The browser bridge's record, kept from start-up to exit: its switch and whether the pipe is
// served. Its pipe server is owned by the exit's stop steps, which end it.
struct BridgeRecord {
  static constexpr std::string_view kStateName = "the browser bridge's record";

  // Whether the browser extension is switched on (the setting `browserExtensionEnabled`).
  std::atomic<bool> enabled{false};
  // Whether the pipe server holds a listening instance; the browser commands read it.
  std::atomic<bool> pipe_served{false};
  // The pipe server, made by the install step and started by the set-up.
  std::weak_ptr<BrowserPipeServer> server;
};

}  // namespace qm::app
