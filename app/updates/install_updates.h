#pragma once

#include <filesystem>
#include <memory>

#include "app/updates/updates.h"

namespace qm::runtime {
class Runtime;
}

namespace qm::app {

class Shell;
class StateStore;
struct AppState;

// The updates' install step: removes the file of the earlier storage form ("update-check.json")
// from `data_dir`, restores the update-check times from the store's row (keeping the latest time
// seen moving forward), and registers the `Updates` record in `records`; the exit clean-up ends
// the task, the check or download under way, and waits for them. Answers the record.
std::shared_ptr<Updates> install_updates(AppState& state, StateStore& records, const std::filesystem::path& data_dir,
                                         UpdatesParts parts);

// Starts the update task detached on `runtime` (the set-up step does, once); `minimized` delays
// its first check by 10 s.
void start_update_task(Shell& app, runtime::Runtime& runtime, std::shared_ptr<AppState> state,
                       std::shared_ptr<Updates> updates, bool minimized);

}  // namespace qm::app
