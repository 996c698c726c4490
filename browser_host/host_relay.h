#pragma once

// The host program's run: the browser that started it, the desktop program's pipe, the relay,
// and the one line on standard error that reports a failure.

#include <chrono>
#include <functional>
#include <string_view>

#include "browser_host/frame_relay.h"

namespace qm::os {
class Pipes;
class Processes;
}  // namespace qm::os

namespace qm::browser_host {

// What the run stands on.
struct HostSystem {
  os::Processes& processes;
  os::Pipes& pipes;
  // The wait between two attempts at a busy pipe.
  std::function<void(std::chrono::milliseconds)> wait;
  // Writes one exit line (its line feed included) to standard error.
  std::function<void(std::string_view line)> report;
};

// The origin the browser passed: the first argument; "" without one. Later ones are ignored.
std::string_view origin_argument(int argc, const char* const* argv);

// The run; its exit code: 0 when either side ended between frames, 1 otherwise.
int run_host_relay(HostSystem& system, std::string_view origin, BrowserStreams browser);

}  // namespace qm::browser_host
