#include "app/startup/updates_wiring.h"

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/startup/version.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/updates/install_updates.h"
#include "app/updates/update_constants.h"
#include "app/updates/updates.h"
#include "base/log.h"
#include "core/policy/policy_reader.h"
#include "core/updates/updater.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "platform/updates/https_update_server.h"
#include "platform/updates/process_installer_start.h"

namespace qm::app {

UpdateSource build_update_source() {
  return {std::string(update_manifest_url()), std::string(update_public_key()), std::nullopt,
          platform::kUpdateRequestLimit};
}

std::shared_ptr<Updates> install_update_wiring(Shell& app, os::Desktop& desktop, AppState& state, StateStore& records,
                                               const std::filesystem::path& data_dir, const UpdateSource& source) {
  platform::HttpsClientOptions options = platform::update_client_options(version_text(), source.test_routes);
  options.total_timeout = source.request_limit;
  auto client = std::make_shared<platform::HttpsClient>(std::move(options));

  UpdaterConfig config;
  config.manifest_url = source.manifest_url;
  config.running_version = version_text();
  config.public_key = source.public_key;
  UpdatesParts parts;
  parts.updater = std::make_shared<const Updater>(
      std::move(config), std::make_shared<platform::HttpsUpdateServer>(client),
      std::make_shared<platform::ProcessInstallerStart>(desktop.processes(), data_dir / "updates"));
  parts.install_kind = install_kind();
  if (state.platform && state.platform->policy)
    parts.policy_updates_managed = [policy = state.platform->policy] { return policy->policy_updates_managed(); };
  // The start-up clearing is done once the start-up thread has judged the previous run.
  parts.startup_clear_done = [capture = std::weak_ptr(records.find<CaptureRecord>())] {
    auto held = capture.lock();
    return !held || !held->run_end || held->run_end->previous_run_checked();
  };
  parts.end_program = [&app] {
    if (auto asked = app.request_exit(0); !asked) updates_log().error("the program could not end: {}", asked.error());
  };
  parts.cancel_transfers = [client] { client->cancel_all(); };
  return install_updates(state, records, data_dir, std::move(parts));
}

void start_update_task_of(Shell& app, const StateStore& records, runtime::Runtime& runtime, bool minimized) {
  auto state = records.find<AppState>();
  auto updates = records.find<Updates>();
  if (!state || !updates) return;
  start_update_task(app, runtime, std::move(state), std::move(updates), minimized);
}

}  // namespace qm::app
