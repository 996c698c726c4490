#include "browser_host/host_relay.h"

#include <string>

#include "browser_host/browser_process.h"
#include "os/pipes.h"
#include "os/processes.h"

namespace qm::browser_host {

namespace {

constexpr std::string_view kLinePrefix = "quillmere-browser-host: ";

}  // namespace

std::string_view origin_argument(int argc, const char* const* argv) { return argc > 1 && argv[1] ? argv[1] : ""; }

int run_host_relay(HostSystem& system, std::string_view origin, BrowserStreams browser) {
  auto own_path = system.processes.get_module_file_name();
  if (!own_path) return 1;
  const auto browser_pid = find_browser_pid(system.processes, system.processes.get_current_process_id());
  if (!browser_pid) {
    system.report(std::string(kLinePrefix) + "no browser process found\n");
    return 1;
  }
  auto name = host_pipe_name(system.processes);
  if (!name) return 1;
  auto connection = connect_app_pipe(system.pipes, *name, *own_path, system.wait);
  if (!connection) {
    system.report(std::string(kLinePrefix) + "Quillmere not reachable (" + connection.error().kind + ")\n");
    return 1;
  }
  auto relayed = relay_frames(std::move(*connection), browser, origin, *browser_pid);
  if (!relayed) {
    system.report(std::string(kLinePrefix) + "relay ended: " + relayed.error().text() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace qm::browser_host
