#pragma once

// The update road: the check, the download with its progress, the restart into the installer,
// the installation at start and the daily task. Each publishes what it does through
// "update:changed" to every window.

#include <expected>
#include <memory>
#include <string>

#include "core/updates/update_status.h"
#include "runtime/task_fwd.h"

namespace qm::runtime {
class Runtime;
}

namespace qm::app {

class Shell;
class Updates;
struct AppState;

// What every step of the road works with. The shell and the runtime outlive the road.
struct UpdateRoad {
  Shell* app = nullptr;
  runtime::Runtime* runtime = nullptr;
  std::shared_ptr<AppState> state;
  std::shared_ptr<Updates> updates;
};

// Stores the status, then emits "update:changed" with what `current_update_status` answers.
void publish_update_status(const UpdateRoad& road, UpdateStatus status);
void emit_update_changed(const UpdateRoad& road);

// Looks for a newer release: "off" while updates are not allowed; the unchanged status while
// downloading or ready; the current one while another check or a download runs; else
// "available", "idle" or, when the check failed, "failed" for the user (`manual`) and the last
// shown status or "idle" for the task.
runtime::Task<UpdateStatus> check_for_update(UpdateRoad road, bool manual);

// Downloads and tests the pending update's package, publishing its progress: "ready" with the
// version, the current status when there is nothing to download or another operation runs, or
// the error text (the status is "available" again).
runtime::Task<std::expected<UpdateStatus, std::string>> download_update(UpdateRoad road);

// Starts the downloaded package's installer and then ends the program; the error "no update
// downloaded" without a package, or the installer's error (the package stays pending).
std::expected<void, std::string> restart_to_update(const UpdateRoad& road);

// What the task does when its check at start found an update: download it and install it at once.
runtime::Task<void> install_at_start(UpdateRoad road, std::string version);

// The background task: waits for the start-up clearing (and 10 s more when started minimized),
// checks once, installs what that check found, then checks whenever a day has passed since the
// last check, waking every hour, until the exit clean-up stops it.
runtime::Task<void> run_update_check_task(UpdateRoad road, bool minimized);

}  // namespace qm::app
