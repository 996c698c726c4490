#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/https_client/https_client.h"

namespace qm::os {
class Desktop;
}
namespace qm::runtime {
class Runtime;
}

namespace qm::app {

class Shell;
class StateStore;
class Updates;
struct AppState;

// Where the program looks for updates and whose signature a package needs: the build's manifest
// and release key over the system's network. Tests name a loopback server with its authority, a
// key of their own and, for a stall, a shorter limit.
struct UpdateSource {
  std::string manifest_url;
  std::string public_key;
  std::optional<platform::HttpsTestRoutes> test_routes;
  std::chrono::milliseconds request_limit{30'000};
};

// The build's source: its manifest address and release key.
UpdateSource build_update_source();

// The update machinery's record at start: the updater over the program's HTTPS client, the
// installer started through the desktop's processes, the policy and the start-up clearing it
// waits for; the exit's stop cancels the client's transfers. Registered in `records`.
std::shared_ptr<Updates> install_update_wiring(Shell& app, os::Desktop& desktop, AppState& state, StateStore& records,
                                               const std::filesystem::path& data_dir, const UpdateSource& source);

// The set-up step's start of the daily update task on `runtime`, when the start installed the
// record; `minimized` delays its first check by 10 s.
void start_update_task_of(Shell& app, const StateStore& records, runtime::Runtime& runtime, bool minimized);

}  // namespace qm::app
